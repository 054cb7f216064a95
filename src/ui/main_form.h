#pragma once

#include <functional>

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace tolumbra {

// The main window: API key and sender on the "Remain Credit" page, receiver
// and message on "Send", message identifier on "Get Status"; the log Memo1 and
// the Exit button below. Every control's objectName is its designer name. The
// window keeps no state of its own: a command reads what it needs from the
// controls when it runs.
class TForm1 final : public QWidget {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The four click handlers; each receives the clicked button. The service
  // commands disable it while they run and never let an error escape: it goes
  // to the application's error box.
  void BitBtn1Click(QAbstractButton& sender);  // Send
  void BitBtn2Click(QAbstractButton& sender);  // Get Status
  void BitBtn3Click(QAbstractButton& sender);  // Get Remain Credit
  void BitBtn4Click(QAbstractButton& sender);  // Exit

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void FitFontToLabels();
  void SetTabOrder();
  void CentreOnScreen();
  void BindClicks();

  // The log's lines are its paragraphs, never the rows word wrap makes.
  int AppendLogLine(const QString& line);
  void ReplaceLogLine(int index, const QString& line);
  // Paints the disabled button and the progress line before a blocking call,
  // without processing events, so no second click can slip in.
  void PaintNow();

  class ServiceCommand;
  // The frame of the three service commands, around RunCommand (which
  // disables the button, enables it again and shows an escaped error): the
  // progress line is appended, then `steps` reads the command's fields and
  // makes its one call through the ServiceCommand it is given.
  void RunServiceCommand(QAbstractButton& button, const std::function<void(ServiceCommand&)>& steps,
                         const std::function<void()>& afterEnabled = {});

  QPlainTextEdit* Memo1_ = nullptr;
  QStatusBar* StatusBar1_ = nullptr;
  QTabWidget* PageControl1_ = nullptr;
  QWidget* TabSheet1_ = nullptr;
  QLineEdit* EditSender_ = nullptr;
  QLineEdit* EditAPIKey_ = nullptr;
  QPushButton* BitBtn3_ = nullptr;
  QWidget* TabSheet2_ = nullptr;
  QLabel* Label1_ = nullptr;
  QPushButton* BitBtn1_ = nullptr;
  QPlainTextEdit* EditMessage_ = nullptr;
  QLineEdit* EditReceptor_ = nullptr;
  QWidget* TabSheet3_ = nullptr;
  QLineEdit* EditMessageID_ = nullptr;
  QPushButton* BitBtn2_ = nullptr;
  QPushButton* BitBtn4_ = nullptr;
  QLabel* Panel1_ = nullptr;
  bool centred_ = false;
};

}  // namespace tolumbra
