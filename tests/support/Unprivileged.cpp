#include "Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

void Check(int result, const char* what) {
  if (result != 0) throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TUnprivileged::TUnprivileged(const std::string& folder) {
  if (::geteuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  namespace fs = std::filesystem;
  Check(::lchown(folder.c_str(), uid, gid), "lchown");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    Check(::lchown(entry.path().c_str(), uid, gid), "lchown");
  FGroups.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  if (!FGroups.empty())
    FGroups.resize(
        static_cast<size_t>(::getgroups(static_cast<int>(FGroups.size()), FGroups.data())));
  // The real ids too: access() asks about them. The saved ids stay root's.
  Check(::setgroups(1, &gid), "setgroups");
  Check(::setresgid(gid, gid, 0), "setresgid");
  Check(::setresuid(uid, uid, 0), "setresuid");
  FDropped = true;
}

TUnprivileged::~TUnprivileged() {
  if (!FDropped) return;
  // Root's ids come back from the saved ones; failing that, nothing can go on.
  if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
      ::setgroups(FGroups.size(), FGroups.empty() ? nullptr : FGroups.data()) != 0)
    std::terminate();
}
