#pragma once
// A TDialogs for tests: answers from queues set up beforehand, at once and
// without showing anything, and records every box that was asked for.

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"

class TFakeDialogs final : public TDialogs {
 public:
  enum class TKind { Info, Question, SaveQuestion, Error };
  struct TShown {
    TKind Kind;
    QWidget* Owner;
    QString Text;
  };

  // Answers for the coming questions, used front first. An empty queue answers
  // No, as the boxes' default button does.
  std::deque<bool> YesNoAnswers;
  // Answers for the coming questions before typed work is dropped, used
  // front first. An empty queue answers 否 (drop them), which tests that do
  // not care about typed work expect.
  std::deque<TSaveAnswer> SaveAnswers;
  // Answers for the coming folder pickers / file dialogs; empty queues cancel.
  std::deque<std::optional<QString>> FolderAnswers;
  std::deque<QStringList> Mp3FileAnswers;
  std::deque<std::vector<std::string>> Mp3PathAnswers;
  std::deque<QStringList> PlaylistFileAnswers;
  std::deque<std::optional<QString>> SavePlaylistAnswers;
  std::deque<std::optional<QString>> OpenCoverAnswers;
  std::deque<std::optional<QString>> SaveCoverAnswers;
  // Answers for the select-all question of a batch run; empty cancels.
  std::deque<bool> SelectAllAnswers;
  int SelectAllAsked = 0;

  // Every message box asked for, in order.
  std::vector<TShown> Shown;
  // Titles given to the folder picker, in order.
  QStringList FolderTitles;

  void ShowInfo(QWidget* owner, const QString& text) override {
    Shown.push_back({TKind::Info, owner, text});
  }
  bool AskYesNo(QWidget* owner, const QString& text) override {
    Shown.push_back({TKind::Question, owner, text});
    return Take(YesNoAnswers, false);
  }
  TSaveAnswer AskSaveChanges(QWidget* owner, const QString& text) override {
    Shown.push_back({TKind::SaveQuestion, owner, text});
    return Take(SaveAnswers, TSaveAnswer::Discard);
  }
  void ShowError(QWidget* owner, const QString& message) override {
    Shown.push_back({TKind::Error, owner, message});
  }
  std::optional<QString> SelectFolder(QWidget*, const QString& title) override {
    FolderTitles << title;
    return Take(FolderAnswers, std::optional<QString>());
  }
  // The chosen paths: Mp3PathAnswers first (the file system's bytes, for
  // names that are not UTF-8), else Mp3FileAnswers.
  std::vector<std::string> OpenMp3Files(QWidget*) override {
    if (!Mp3PathAnswers.empty()) return Take(Mp3PathAnswers, std::vector<std::string>());
    std::vector<std::string> paths;
    for (const QString& file : Take(Mp3FileAnswers, QStringList())) paths.push_back(ToFsPath(file));
    return paths;
  }
  QStringList OpenPlaylistFiles(QWidget*) override {
    return Take(PlaylistFileAnswers, QStringList());
  }
  std::optional<QString> SavePlaylistFile(QWidget*) override {
    return Take(SavePlaylistAnswers, std::optional<QString>());
  }

  std::optional<QString> OpenCoverFile(QWidget*) override {
    return Take(OpenCoverAnswers, std::optional<QString>());
  }
  std::optional<QString> SaveCoverFile(QWidget*) override {
    return Take(SaveCoverAnswers, std::optional<QString>());
  }

  bool AskSelectAll(QWidget*) override {
    ++SelectAllAsked;
    return Take(SelectAllAnswers, false);
  }

  // The boxes of one kind, in order.
  QStringList Texts(TKind kind) const {
    QStringList texts;
    for (const TShown& s : Shown)
      if (s.Kind == kind) texts << s.Text;
    return texts;
  }

 private:
  template <typename T>
  static T Take(std::deque<T>& queue, T whenEmpty) {
    T value = std::move(whenEmpty);
    if (!queue.empty()) {
      value = std::move(queue.front());
      queue.pop_front();
    }
    return value;
  }
};
