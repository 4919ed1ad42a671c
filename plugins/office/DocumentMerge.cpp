#include "DocumentMerge.h"

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "OfficePackage.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

struct TPlaceholder {
  std::string Text;
  size_t Field = 0;  // from 0
};

// Longest first, so that a placeholder that begins another one (_F1 and _F10 under the
// format "_F%d") never takes its place.
std::vector<TPlaceholder> Placeholders(const std::string& format, size_t fieldCount) {
  std::vector<TPlaceholder> placeholders;
  for (size_t i = 0; i < fieldCount; ++i)
    placeholders.push_back({PlaceholderOf(format, static_cast<int>(i) + 1), i});
  std::stable_sort(
      placeholders.begin(), placeholders.end(),
      [](const TPlaceholder& a, const TPlaceholder& b) { return a.Text.size() > b.Text.size(); });
  std::erase_if(placeholders, [](const TPlaceholder& p) { return p.Text.empty(); });
  return placeholders;
}

// The text nodes of a paragraph in reading order, without those of the paragraphs it
// holds (a text box's), which are paragraphs of their own.
void CollectTexts(const pugi::xml_node& node, std::vector<pugi::xml_node>& texts) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = LocalName(child);
    if (name == "p") continue;
    if (name == "t")
      texts.push_back(child);
    else
      CollectTexts(child, texts);
  }
}

void CollectParagraphs(const pugi::xml_node& node, std::vector<pugi::xml_node>& paragraphs) {
  if (node.type() != pugi::node_element) return;
  if (LocalName(node) == "p") paragraphs.push_back(node);
  for (pugi::xml_node child : node.children()) CollectParagraphs(child, paragraphs);
}

std::string TextOf(const pugi::xml_node& text) { return text.child_value(); }

void SetPlainText(pugi::xml_node text, std::string_view value) {
  // The run's spaces at either end must survive.
  if (!text.attribute("xml:space")) text.append_attribute("xml:space") = "preserve";
  std::string content(value);
  if (pugi::xml_node node = text.first_child())
    node.set_value(content.c_str());
  else
    text.append_child(pugi::node_pcdata).set_value(content.c_str());
}

// A text node cannot hold a line break or a tab that the word processor shows: the value
// is cut there, and a break or tab element goes between the pieces, in the same run. A
// vertical tab is a word processor's own line break (a value pasted from one holds it);
// the other characters XML cannot hold are dropped, so that the document always opens.
void SetText(pugi::xml_node text, std::string value) {
  std::replace(value.begin(), value.end(), '\v', '\n');
  value = WithoutNonXmlChars(value);
  size_t cut = value.find_first_of("\r\n\t");
  if (cut == std::string::npos) return SetPlainText(text, value);
  std::string_view name = text.name();
  std::string prefix(name.substr(0, name.size() - LocalName(text).size()));
  pugi::xml_node run = text.parent();
  pugi::xml_node last = text;
  SetPlainText(text, std::string_view(value).substr(0, cut));
  while (cut != std::string::npos) {
    size_t next = cut + 1;
    if (value[cut] == '\r' && next < value.size() && value[next] == '\n') ++next;
    last = run.insert_child_after((prefix + (value[cut] == '\t' ? "tab" : "br")).c_str(), last);
    size_t end = value.find_first_of("\r\n\t", next);
    std::string_view piece = std::string_view(value).substr(
        next, end == std::string::npos ? std::string::npos : end - next);
    if (!piece.empty()) {
      last = run.insert_child_after((prefix + "t").c_str(), last);
      SetPlainText(last, piece);
    }
    cut = end;
  }
}

// Replaces the placeholders of one paragraph. The word processor may have split a
// placeholder over several runs (a spelling mark, a change of format in the middle):
// placeholders are looked for in the paragraph's whole text, and a replaced one leaves
// its value in the run where it began, in that run's format.
void FillParagraph(const pugi::xml_node& paragraph, const std::vector<TPlaceholder>& placeholders,
                   const std::vector<std::string>& values) {
  std::vector<pugi::xml_node> nodes;
  CollectTexts(paragraph, nodes);
  if (nodes.empty()) return;
  std::vector<std::string> texts;
  std::vector<size_t> starts;
  std::string whole;
  for (const pugi::xml_node& node : nodes) {
    starts.push_back(whole.size());
    texts.push_back(TextOf(node));
    whole += texts.back();
  }
  struct TMatch {
    size_t Start, Length, Field;
  };
  std::vector<TMatch> matches;
  for (size_t pos = 0; pos < whole.size();) {
    auto found = std::find_if(placeholders.begin(), placeholders.end(), [&](const TPlaceholder& p) {
      return whole.compare(pos, p.Text.size(), p.Text) == 0;
    });
    if (found == placeholders.end()) {
      ++pos;
      continue;
    }
    matches.push_back({pos, found->Text.size(), found->Field});
    pos += found->Text.size();
  }
  if (matches.empty()) return;
  // From the last match back: a replacement changes only the texts from its start on, so
  // the positions of the earlier matches hold.
  auto nodeAt = [&starts](size_t position) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), position) -
                               starts.begin()) -
           1;
  };
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    size_t first = nodeAt(match->Start);
    size_t last = nodeAt(match->Start + match->Length - 1);
    size_t from = match->Start - starts[first];
    size_t to = match->Start + match->Length - starts[last];
    const std::string& value = values[match->Field];
    if (first == last) {
      texts[first] = texts[first].substr(0, from) + value + texts[first].substr(to);
    } else {
      texts[first] = texts[first].substr(0, from) + value;
      for (size_t i = first + 1; i < last; ++i) texts[i].clear();
      texts[last] = texts[last].substr(to);
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i)
    if (texts[i] != TextOf(nodes[i])) SetText(nodes[i], texts[i]);
}

// Marks that must be unique in a document; the word processor gives the copies new ones.
void DropUniqueMarks(pugi::xml_node node) {
  for (const char* name : {"w14:paraId", "w14:textId"}) node.remove_attribute(name);
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) DropUniqueMarks(child);
}

void AddPageBreak(pugi::xml_node body, pugi::xml_node before, const std::string& prefix) {
  pugi::xml_node paragraph = before ? body.insert_child_before((prefix + "p").c_str(), before)
                                    : body.append_child((prefix + "p").c_str());
  pugi::xml_node brk =
      paragraph.append_child((prefix + "r").c_str()).append_child((prefix + "br").c_str());
  brk.append_attribute((prefix + "type").c_str()) = "page";
}

// A template (.dotx) gives a document.
void MakeDocument(TPackage& package) {
  TXmlPart types;
  Load(package, "[Content_Types].xml", types);
  bool changed = false;
  for (pugi::xml_node type : types.Root.children()) {
    pugi::xml_attribute contentType = type.attribute("ContentType");
    std::string value = contentType.value();
    size_t at = value.find("wordprocessingml.template.main+xml");
    if (at == std::string::npos) continue;
    value.replace(at, std::string_view("wordprocessingml.template").size(),
                  "wordprocessingml.document");
    contentType.set_value(value.c_str());
    changed = true;
  }
  if (changed) package.Write(types.Name, Text(types));
}

}  // namespace

std::string PlaceholderOf(const std::string& format, int field) {
  std::string placeholder;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      placeholder += std::to_string(field);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      placeholder += '%';
      ++i;
    } else {
      placeholder += format[i];
    }
  }
  return placeholder;
}

std::string MergedDocumentName(const std::string& templateName) {
  TFilePathParts parts = SplitFilePath(templateName);
  std::string name = parts.BaseName + "-merged" + parts.Extension;
  return FindFileIgnoringCase(parts.Directory, name).value_or(parts.Directory + name);
}

long long MergeDocument(const std::string& templateName, TIMxDataset& dataset,
                        const std::string& placeholderFormat) {
  std::string refusal = TranslateFormat(
      "%s n'est pas un document dans lequel fusionner des lignes : il est laissé tel quel",
      templateName);
  if (!std::filesystem::is_regular_file(templateName))
    throw EMxException(TranslateFormat("Le modèle %s est introuvable", templateName));
  size_t fieldCount = static_cast<size_t>(std::max(0, dataset.FieldCount()));
  std::vector<TPlaceholder> placeholders = Placeholders(placeholderFormat, fieldCount);
  dataset.First();
  if (dataset.Eof()) {
    // The letters of an earlier run must not pass for this run's.
    std::error_code error;
    std::string merged = MergedDocumentName(templateName);
    if (std::filesystem::remove(merged, error); error)
      throw EMxException(TranslateFormat(
          "Le document fusionné %s d'une exécution précédente ne peut pas être supprimé : %s",
          merged, error.message()));
    return 0;
  }

  TPackageTemporary temporary;
  std::error_code copyError;
  std::filesystem::copy_file(templateName, temporary.Name(),
                             std::filesystem::copy_options::overwrite_existing, copyError);
  if (copyError)
    throw EMxException(
        TranslateFormat("Le fichier ne peut pas être écrit : %s", copyError.message()));
  TPackage package(temporary.Name(), refusal);
  TXmlPart document;
  Load(package, MainPart(package), document);
  pugi::xml_node body = Child(document.Root, "body");
  if (!body) package.Refuse();
  std::string prefix = PrefixOf(body);

  // The template's body without its last section's settings, which close the document.
  pugi::xml_document model;
  pugi::xml_node sectionSettings;
  for (pugi::xml_node block = body.first_child(); block;) {
    pugi::xml_node next = block.next_sibling();
    if (block.type() == pugi::node_element && LocalName(block) == "sectPr" && !next) {
      sectionSettings = block;
    } else {
      model.append_copy(block);
      body.remove_child(block);
    }
    block = next;
  }

  TRowsWritten written;
  std::vector<std::string> values(fieldCount);
  for (; !dataset.Eof(); dataset.Next()) {
    for (size_t i = 0; i < fieldCount; ++i) values[i] = dataset.FieldValue(static_cast<int>(i));
    if (written.Count() > 0) AddPageBreak(body, sectionSettings, prefix);
    for (pugi::xml_node block : model.children()) {
      pugi::xml_node copy = sectionSettings ? body.insert_copy_before(block, sectionSettings)
                                            : body.append_copy(block);
      if (written.Count() > 0) DropUniqueMarks(copy);
      std::vector<pugi::xml_node> paragraphs;
      CollectParagraphs(copy, paragraphs);
      for (const pugi::xml_node& paragraph : paragraphs)
        FillParagraph(paragraph, placeholders, values);
    }
    written.Add();
  }
  package.Write(document.Name, Text(document));
  MakeDocument(package);
  package.Close();
  temporary.Replace(MergedDocumentName(templateName));
  written.Done();
  return written.Count();
}

}  // namespace sorbelin
