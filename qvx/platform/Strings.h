// Lists of text lines: the abstract TStrings and the concrete TStringList.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Persistent.h>

namespace qvx {

class TStream;

class TStrings : public TPersistent {
public:
  std::string ClassName() const override { return "TStrings"; }

  virtual int32_t Count() const = 0;
  // Raise EListError for an index outside 0 to Count - 1.
  virtual std::string Get(int32_t Index) const = 0;
  virtual void Put(int32_t Index, const std::string& S) = 0;
  virtual void Insert(int32_t Index, const std::string& S) = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int32_t Index) const { return Get(Index); }
  std::string Strings(int32_t Index) const { return Get(Index); }
  virtual int32_t Add(const std::string& S);
  void AddStrings(const TStrings& Other);
  // -1 when absent; exact comparison.
  virtual int32_t IndexOf(const std::string& S) const;

  // The lines joined, each followed by a line feed.
  std::string Text() const;
  // Splits at line feeds, carriage return + line feed and lone carriage
  // returns; a final line end adds no empty line.
  void SetText(const std::string& Text);

  void Assign(const TPersistent* Source) override;

  std::vector<std::string> ToVector() const;
};

class TStringList : public TStrings {
public:
  std::string ClassName() const override { return "TStringList"; }

  int32_t Count() const override { return static_cast<int32_t>(FItems.size()); }
  std::string Get(int32_t Index) const override;
  void Put(int32_t Index, const std::string& S) override;
  void Insert(int32_t Index, const std::string& S) override;
  void Delete(int32_t Index) override;
  void Clear() override { FItems.clear(); }
  int32_t Add(const std::string& S) override;

  TNotifyEvent OnChange;

private:
  void Changed();
  void CheckIndex(int32_t Index, int32_t Limit) const;
  std::vector<std::string> FItems;
};

}  // namespace qvx
