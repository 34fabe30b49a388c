#pragma once

// Where a table row keeps its value on the main form: one reference of a
// few kinds, for the stored settings and the tables of texts and keys.

#include <QString>
#include <type_traits>
#include <utility>
#include <variant>

class TForm1;
namespace vcl {
class TMenuItem;
}

namespace field {

struct Flag {
  bool& (*ref)(TForm1&);
};
struct Integer {
  int& (*ref)(TForm1&);
};
struct String {
  QString& (*ref)(TForm1&);
};
// A Boolean kept as a menu item's check mark.
struct CheckMark {
  vcl::TMenuItem* (*item)(TForm1&);
};
// The caption or the hint of a control, menu item or form.
struct Caption {
  QString (*get)(TForm1&);
  void (*set)(TForm1&, const QString&);
};
struct Hint {
  QString (*get)(TForm1&);
  void (*set)(TForm1&, const QString&);
};

using Ref = std::variant<Flag, Integer, String, CheckMark, Caption, Hint>;

// The reference to a member of the form, chosen by the member's type: bool,
// int, QString, or a menu item (its check mark).
template <auto Member>
constexpr Ref Of() {
  using T = std::remove_cvref_t<decltype(std::declval<TForm1&>().*Member)>;
  if constexpr (std::is_same_v<T, bool>)
    return Flag{[](TForm1& f) -> bool& { return f.*Member; }};
  else if constexpr (std::is_same_v<T, int>)
    return Integer{[](TForm1& f) -> int& { return f.*Member; }};
  else if constexpr (std::is_same_v<T, QString>)
    return String{[](TForm1& f) -> QString& { return f.*Member; }};
  else if constexpr (std::is_same_v<T, vcl::TMenuItem*>)
    return CheckMark{[](TForm1& f) { return f.*Member; }};
  else
    static_assert(sizeof(T) == 0, "no field kind for this member");
}

// The caption and the hint of the control a member of the form points at.
template <auto Control>
constexpr Caption CaptionOf() {
  return {[](TForm1& f) { return (f.*Control)->Caption(); },
          [](TForm1& f, const QString& text) { (f.*Control)->SetCaption(text); }};
}
template <auto Control>
constexpr Hint HintOf() {
  return {[](TForm1& f) { return (f.*Control)->Hint(); },
          [](TForm1& f, const QString& text) { (f.*Control)->SetHint(text); }};
}

// For std::visit over a Ref.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace field
