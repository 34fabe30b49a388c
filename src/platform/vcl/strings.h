#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/vcl/object.h"

namespace vcl {

// A list of lines, each with an optional object that the list owns.
class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual QString Strings(int index) const = 0;
  virtual void SetStrings(int index, const QString& text) = 0;
  virtual TObject* Objects(int index) const = 0;
  virtual void Insert(int index, const QString& text, std::shared_ptr<TObject> object = {}) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  int Add(const QString& text) { return AddObject(text, {}); }
  int AddObject(const QString& text, std::shared_ptr<TObject> object);
  int IndexOf(const QString& text) const;  // case-insensitive, like the platform
  QStringList ToList() const;
  void Assign(const QStringList& lines);
  // Lines joined with CR LF, as the platform's Text gives them.
  QString Text() const;
};

class TStringList : public TStrings {
 public:
  int Count() const override { return static_cast<int>(lines_.size()); }
  QString Strings(int index) const override;
  void SetStrings(int index, const QString& text) override;
  TObject* Objects(int index) const override;
  void Insert(int index, const QString& text, std::shared_ptr<TObject> object = {}) override;
  void Delete(int index) override;
  void Clear() override { lines_.clear(); }

 private:
  struct Line {
    QString text;
    std::shared_ptr<TObject> object;
  };
  std::vector<Line> lines_;
};

}  // namespace vcl
