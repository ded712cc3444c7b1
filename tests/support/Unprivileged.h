#pragma once
// Permissions do not bind root, and the tests run as root in CI. While a
// TUnprivileged lives, the process acts as the user "nobody": its real and
// effective user and group and its supplementary groups are nobody's, while
// the saved ids stay root's, so that the destructor takes root's back. A file
// without write permission then refuses to be written, a folder without read
// permission to be listed: the code's real EACCES paths run, as for a normal
// user. `folder` and everything in it are given to nobody first, so that
// nobody reaches them as their owner did. When the process is not root,
// nothing changes: permissions bind already.
//
// The change holds for every thread of the process (the C library passes it
// to all of them), so reader threads are bound too.

#include <sys/types.h>

#include <string>
#include <vector>

class TUnprivileged {
 public:
  explicit TUnprivileged(const std::string& folder);
  ~TUnprivileged();
  TUnprivileged(const TUnprivileged&) = delete;
  TUnprivileged& operator=(const TUnprivileged&) = delete;

 private:
  bool FDropped = false;
  std::vector<gid_t> FGroups;
};
