// The program's entry: the application title, Qt's Chinese texts, the main
// window, and the files and folders named on the command line.

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/MainFrm.h"

namespace {

// The command line's paths, made absolute as a drop gives them.
std::vector<std::string> PathArguments(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(argv[i], error);
    paths.push_back(error ? std::string(argv[i]) : path.lexically_normal().string());
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName("lorvane");
  SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
  QApplication::setWindowIcon(ApplicationIcon());
  InstallChineseTranslation(app);

  TQtDialogs dialogs;
  TMainForm form(dialogs);
  form.show();
  // `lorvane FILE_OR_FOLDER...` adds them as a drop would, once the window shows.
  const std::vector<std::string> paths = PathArguments(argc, argv);
  if (!paths.empty()) QTimer::singleShot(0, &form, [&form, paths] { form.WMDropFiles(paths); });
  return app.exec();
}
