/*
 * Edits one line of the main window's station list through a frequency field and a name field. The
 * caller sets AlphaBlendValue to 255 before showing the form, and FormShow then splits the
 * selected line into the fields. OK joins them again and replaces the line in the list box, while
 * Cancel leaves it alone. Hiding the form resets the value to 0.
 */
#include "capture/fm_station_form.h"

#include "app/main_form.h"
#include "platform/vcl/dialogs.h"

TForm12* Form12 = nullptr;

TForm12::TForm12() {
  setObjectName("Form12");
  SetCaption("FM Station");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(165, 140);

  Edit1 = new vcl::TEdit(this);
  Edit1->SetBounds(8, 8, 149, 21);
  Edit2 = new vcl::TEdit(this);
  Edit2->SetBounds(8, 40, 149, 21);
  Button1 = new vcl::TButton(this);
  Button1->SetCaption("OK");
  Button1->SetBounds(8, 104, 69, 25);
  Button1->setDefault(true);
  Button2 = new vcl::TButton(this);
  Button2->SetCaption("Cancel");
  Button2->SetBounds(88, 104, 69, 25);

  OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
  Button1->OnClick = [this](vcl::TObject* sender) { Button1Click(sender); };
  Button2->OnClick = [this](vcl::TObject* sender) { Button2Click(sender); };
}

void TForm12::FormCreate(vcl::TObject*) {}

void TForm12::FormShow(vcl::TObject*) {
  if (AlphaBlendValue != 255) return;
  if (Form1) CenterOn(Form1);
  Edit1->SetText("");
  Edit2->SetText("");
  const int selected = Form1->ListBox2->ItemIndex();
  if (selected < 0) return;
  // "100.50 - name": the blanks round the dash belong to neither part.
  const QString line = Form1->ListBox2->Items().Strings(selected);
  const int dash = line.indexOf('-');
  if (dash < 0) {
    Edit1->SetText(line);
    return;
  }
  // In "101.70 - name" the dash is at 7, so the frequency is the first 6 characters and the name
  // starts at 9. The lower limit of 0 matters for a line that begins with a dash, since a negative
  // length would return the whole line.
  Edit1->SetText(line.left(std::max(0, dash - 1)));
  Edit2->SetText(line.mid(dash + 2));
}

void TForm12::Button1Click(vcl::TObject*) {
  const QString frequency = Edit1->Text();
  if (!frequency.contains('.')) {
    // The form stays open and the list is unchanged, so the entry can be corrected.
    vcl::ShowMessage("Incorrect FM frequency");
    return;
  }
  const int selected = Form1->ListBox2->ItemIndex();
  if (selected >= 0) {
    const QString name = Edit2->Text();
    // The blank before the dash is part of the format: FormShow and the tuning code both cut it
    // off with the dash.
    Form1->ListBox2->Items().SetStrings(selected,
                                        name.isEmpty() ? frequency : frequency + " - " + name);
  }
  SetModalResult(vcl::mrOk);
  Close();
}

void TForm12::Button2Click(vcl::TObject*) {
  SetModalResult(vcl::mrCancel);
  Close();
}

void TForm12::FormClose(vcl::TObject*) { AlphaBlendValue = 0; }

void TForm12::hideEvent(QHideEvent* e) {
  vcl::TForm::hideEvent(e);
  FormClose(this);
}
