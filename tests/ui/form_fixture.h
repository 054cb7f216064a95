#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include <memory>

#include "qt_printers.h"
#include "ui/main_form.h"

namespace tolumbra {

// A shown main window whose controls are found by their designer names.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm1>();
    form_->show();
  }

  template <typename T = QWidget>
  T& Control(const char* name) const {
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::runtime_error(std::string("no control ") + name);
    return *found;
  }
  QLineEdit& Edit(const char* name) const { return Control<QLineEdit>(name); }
  QPushButton& Button(const char* name) const { return Control<QPushButton>(name); }
  QPlainTextEdit& Box(const char* name) const { return Control<QPlainTextEdit>(name); }

  // The log's lines as the operator sees them: one per paragraph.
  QStringList LogLines() const {
    const QString text = Box("Memo1").toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
  }

  std::unique_ptr<TForm1> form_;
};

inline const QString kProgressLine =
    QString::fromUtf16(u"\u062F\u0631\u062D\u0627\u0644 \u0627\u0631\u0633\u0627\u0644");

}  // namespace tolumbra
