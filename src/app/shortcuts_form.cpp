/*
 * Builds the keyboard help from the key tables and shows it in a small window. The constructor
 * lays out the controls but leaves the memo empty; FormCreate appends the text from ShortcutLines
 * without clearing, so a second run on the same form would list everything twice. FormShow centres
 * the window on the main form and raises it at each showing.
 */
#include "app/shortcuts_form.h"

#include <QString>
#include <cstring>

#include "app/key_tables.h"
#include "app/main_form.h"
#include "platform/win/window_state.h"

TForm2* Form2 = nullptr;

QStringList ShortcutLines() {
  QStringList lines{"These are the ZOL Player keyboard shortcuts:", "",
                    "Global Shortcuts (they will work regardless if ZOL Player is focused):", ""};
  for (const keys::HotKey& row : keys::HotKeys()) lines << row.text;
  lines << ""
        << "Normal Shortcuts (they will work only if ZOL Player has focus):"
        << ""
        << "0.. 9 - Change to channel number";
  // The order list decides the sequence. A label prints its first matching row only, and one
  // without a row prints nothing.
  for (const char* label : keys::LocalKeyOrder())
    for (const keys::LocalKey& row : keys::LocalKeys())
      if (std::strcmp(row.label, label) == 0) {
        lines << QString("%1 - %2").arg(QLatin1String(row.label), QLatin1String(row.text));
        break;
      }
  return lines;
}

TForm2::TForm2() {
  setObjectName("Form2");
  SetCaption("ZOL Player Shortcuts");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(0);
  resize(354, 462);
  setAttribute(Qt::WA_ShowWithoutActivating);
  Memo1 = new vcl::TMemo(this);
  Memo1->SetBounds(0, 0, 353, 409);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(136, 424, 75, 25);
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TForm2::FormCreate(vcl::TObject*) {
  for (const QString& line : ShortcutLines()) Memo1->Lines().Add(line);
}

void TForm2::FormShow(vcl::TObject*) {
  if (Form1) CenterOn(Form1);
  win::SetStayOnTop(this, true);
}

void TForm2::Button1Click(vcl::TObject*) { Close(); }
