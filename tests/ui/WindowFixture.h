#pragma once
// What the tests of the window's pages share: settings redirected to a
// folder of their own, a temporary folder for the files, the fake dialogs, a
// shown main window made anew for each test, and a finder of its controls.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "FakeDialogs.h"
#include "Mp3Builder.h"
#include "ui/MainFrm.h"
#include "ui/Mp3ListModel.h"

class TWindowFixture {
 public:
  // Once per test program (initTestCase).
  void RedirectSettings() {
    FConfig = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorvane-config-XXXXXX");
    QVERIFY(FConfig->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FConfig->path());
  }
  // Before each test (init): a fresh folder, fresh dialogs and a shown window.
  void Open() {
    Dir = std::make_unique<TScopedTempDir>();
    Dialogs = std::make_unique<TFakeDialogs>();
    Form = std::make_unique<TMainForm>(*Dialogs);
    Form->show();
  }
  // After each test (cleanup).
  void Close() {
    Form.reset();
    Dialogs.reset();
    Dir.reset();
  }

  TMp3ListModel& Model() { return *Form->Mp3ListModel(); }
  // The window's control of that name; the test program stops when there is none.
  template <typename T>
  T* Child(const char* name) {
    T* widget = Form->findChild<T*>(name);
    if (!widget) qFatal("no control %s", name);
    return widget;
  }
  QStringList Errors() const { return Dialogs->Texts(TFakeDialogs::TKind::Error); }

  std::unique_ptr<TScopedTempDir> Dir;
  std::unique_ptr<TFakeDialogs> Dialogs;
  std::unique_ptr<TMainForm> Form;

 private:
  std::unique_ptr<QTemporaryDir> FConfig;
};
