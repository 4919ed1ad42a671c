// The packages of office documents (.xlsx, .docx): zip archives of XML parts tied by
// relationships. The parts to change are read and written again; the others are copied
// untouched (libzip), so that whatever the system does not know of a file stays in it.
#pragma once

#include <zip.h>

#include <deque>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "framework/MxExceptions.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

// A file of its own in the temporary directory, removed with the object: a package is
// built there and copied to its place once complete, so that the file it replaces stays
// whole until then.
class TPackageTemporary {
 public:
  TPackageTemporary();
  ~TPackageTemporary();
  TPackageTemporary(const TPackageTemporary&) = delete;
  TPackageTemporary& operator=(const TPackageTemporary&) = delete;

  const std::string& Name() const { return name_; }
  // Puts a copy of the temporary file in place of `fileName`, all at once.
  void Replace(const std::string& fileName) const;

 private:
  std::string name_;
};

// An OOXML package (a workbook, a document) opened for editing: parts read, written,
// removed; the parts left alone are copied as they were when the package is closed.
// `refusal` is the message raised when the file is not the package it should be.
class TPackage {
 public:
  TPackage(const std::string& path, std::string refusal) : refusal_(std::move(refusal)) {
    int error = 0;
    zip_ = zip_open(path.c_str(), 0, &error);
    if (!zip_) Refuse();
  }
  ~TPackage() {
    if (zip_) zip_discard(zip_);
  }
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  bool Has(const std::string& part) const { return zip_name_locate(zip_, part.c_str(), 0) >= 0; }

  std::string Read(const std::string& part) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(zip_, part.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) Refuse();
    zip_file_t* file = zip_fopen(zip_, part.c_str(), 0);
    if (!file) Refuse();
    std::string content(static_cast<size_t>(stat.size), '\0');
    zip_int64_t read = zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) Refuse();
    return content;
  }

  // The part's new content; the text is kept until the package is written.
  void Write(const std::string& part, std::string content) {
    const std::string& kept = contents_.emplace_back(std::move(content));
    zip_source_t* source = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
    if (!source ||
        zip_file_add(zip_, part.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      Fail();
    }
  }

  void Remove(const std::string& part) {
    zip_int64_t index = zip_name_locate(zip_, part.c_str(), 0);
    if (index >= 0 && zip_delete(zip_, static_cast<zip_uint64_t>(index)) != 0) Fail();
  }

  void Close() {
    if (zip_close(zip_) != 0) Fail();
    zip_ = nullptr;
  }

  [[noreturn]] void Refuse() const { throw EMxException(refusal_); }

 private:
  [[noreturn]] void Fail() {
    throw EMxException(
        TranslateFormat("Le fichier ne peut pas être écrit : %s", zip_strerror(zip_)));
  }

  std::string refusal_;
  zip_t* zip_ = nullptr;
  std::deque<std::string> contents_;
};

// --- XML parts, whatever prefix their writer gave the elements

std::string_view LocalName(const pugi::xml_node& node);
// The prefix of the node's elements ("x:" for x:worksheet), for the elements added.
std::string PrefixOf(const pugi::xml_node& node);
// The first child element of that local name.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName);
// The value of the attribute of that local name (r:id, whatever the prefix).
const char* AttributeValue(const pugi::xml_node& node, std::string_view localName);

struct TXmlPart {
  std::string Name;
  pugi::xml_document Document;
  pugi::xml_node Root;
};

// Reads and parses a part, keeping everything of it (comments, spaces); refuses the
// package when the part is missing or no XML.
void Load(const TPackage& package, const std::string& name, TXmlPart& part);
// The part's text, as it was but for the changes.
std::string Text(const TXmlPart& part);

// --- relationships

std::string Directory(const std::string& part);
// The relationships part of a part (xl/workbook.xml: xl/_rels/workbook.xml.rels).
std::string RelationshipsOf(const std::string& part);
// The part a relationship's target names, from the package's root.
std::string Resolve(const std::string& sourceDirectory, const std::string& target);
// Whether the relationship is of that type (the end of its Type URI: "/worksheet").
bool HasType(const pugi::xml_node& relationship, std::string_view type);
// The package's main part (xl/workbook.xml, word/document.xml); refuses when none.
std::string MainPart(const TPackage& package);

}  // namespace sorbelin
