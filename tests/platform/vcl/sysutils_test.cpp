// The platform's conversions and exception classes.
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

using namespace vcl;

// Spaces around the number and a leading sign are accepted. 2147483647 is the largest int, so one
// more is refused and does not wrap around.
TEST(SysUtils, StrToIntTakesDecimalIntegersAndRefusesAnythingElse) {
  const struct {
    const char* text;
    int value;
  } numbers[] = {{"0", 0},  {"42", 42}, {"-17", -17},
                 {"+5", 5}, {" 7 ", 7}, {"2147483647", 2147483647}};
  for (const auto& c : numbers) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;

  for (const char* text : {"", "abc", "12a", "1.5", "0x10", "2147483648", "- 1"}) {
    try {
      StrToInt(text);
      // Records the failure and goes on with the next text.
      ADD_FAILURE() << "accepted " << text;
    } catch (const EConvertError& e) {
      // The message quotes the text exactly as it was given.
      EXPECT_EQ(e.Message(), QString("'%1' is not a valid integer value").arg(text));
    }
  }
}

// Raises each error inside a click handler, so it takes the same way to the error box as one in a
// real form. The expected texts end in a period that the box adds, as StrToInt's own message has
// none.
TEST(SysUtils, EachErrorReachesTheDefaultErrorBoxWithItsText) {
  ScriptedDialogs& dialogs = UseScriptedDialogs();
  Application()->SetTitle("ZOL Player");
  const struct {
    std::function<void()> raise;
    const char* shown;
  } cases[] = {
      {[] { StrToInt("x1"); }, "'x1' is not a valid integer value."},
      {[] { throw EDivByZero(); }, "Division by zero."},
      {[] { throw EFOpenError("/tmp/a b"); }, "Cannot open file \"/tmp/a b\"."},
      {[] { throw EFOpenError("dev.txt", "Permission denied"); },
       "Cannot open file \"dev.txt\". Permission denied."},
      {[] { throw EWriteError("dev.txt", "No space left on device"); },
       "Cannot write file \"dev.txt\". No space left on device."},
  };
  TForm form;
  auto* button = new TSpeedButton(&form);
  form.show();
  for (const auto& c : cases) {
    button->OnClick = [&](TObject*) { c.raise(); };
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // One box per error, in the order of the table, so the index below pairs each box with its case.
  ASSERT_EQ(dialogs.Asked().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(dialogs.Asked()[i].caption, "ZOL Player");
    EXPECT_EQ(dialogs.Asked()[i].text, cases[i].shown);
  }
}
