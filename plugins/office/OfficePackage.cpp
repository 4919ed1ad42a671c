/*
 * Provides the file and XML plumbing for editing OOXML packages. A temporary file is reserved with
 * mkstemp, and its finished content is later streamed into place through TReplacingFile. Parts are
 * parsed into pugixml documents that keep every node and are saved back without reformatting.
 * Elements and attributes are matched by local name whatever their prefix. Relationship targets
 * are resolved against their source part's directory, and the main part is found through
 * _rels/.rels. A part that fails to parse makes the package raise its own refusal message.
 */
#include "OfficePackage.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/MxSafeWrite.h"

namespace sorbelin {

TPackageTemporary::TPackageTemporary() {
  // mkstemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
  // NUL-terminated buffer.
  std::string pattern = std::filesystem::temp_directory_path() / "sorbelin-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0)
    throw EMxException(
        TranslateFormat("Le fichier ne peut pas être écrit : %s", std::strerror(errno)));
  // Only the name is kept; the empty file stays reserved until the destructor removes it.
  close(fd);
  name_ = name.data();
}

TPackageTemporary::~TPackageTemporary() {
  std::error_code ignored;
  // The error code keeps the destructor from throwing when the file is already gone.
  std::filesystem::remove(name_, ignored);
}

void TPackageTemporary::Replace(const std::string& fileName) const {
  std::ifstream in(name_, std::ios::binary);
  if (!in) throw EMxException(TranslateFormat("Le fichier ne peut pas être écrit : %s", name_));
  TReplacingFile file(fileName);
  // The copy reads 1 MiB chunks; gcount gives the true size of the last, shorter read, and the
  // loop stops once a read reaches end of file.
  std::vector<char> chunk(1 << 20);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    file.Append(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
  }
  // bad() separates a read error from the normal end of file; Commit is reached only after the
  // whole file was appended.
  if (in.bad())
    throw EMxException(TranslateFormat("Le fichier ne peut pas être écrit : %s", name_));
  file.Commit();
}

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  // For example, "x:sheet" gives "sheet", and a name without a colon is returned whole.
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The prefix of the node's elements ("x:" for x:worksheet), for the elements added.
std::string PrefixOf(const pugi::xml_node& node) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
  return {};
}

// The value of the attribute of that local name (r:id, whatever the prefix).
const char* AttributeValue(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_attribute attribute : node.attributes()) {
    std::string_view name = attribute.name();
    size_t colon = name.find(':');
    if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == localName)
      return attribute.value();
  }
  // A missing attribute reads as "", the same as an empty value.
  return "";
}

void Load(const TPackage& package, const std::string& name, TXmlPart& part) {
  part.Name = name;
  std::string content = package.Read(name);
  // parse_full keeps comments, declarations and processing instructions so that Text writes them
  // back.
  if (!part.Document.load_buffer(content.data(), content.size(), pugi::parse_full))
    package.Refuse();
  part.Root = part.Document.document_element();
  if (!part.Root) package.Refuse();
}

std::string Text(const TXmlPart& part) {
  std::ostringstream out;
  // format_raw adds no indentation or line breaks, so untouched text keeps its layout.
  part.Document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// --- relationships

std::string Directory(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

std::string RelationshipsOf(const std::string& part) {
  std::string directory = Directory(part);
  // For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "doc.xml" at the root
  // gives "_rels/doc.xml.rels".
  std::string name = directory.empty() ? part : part.substr(directory.size() + 1);
  return (directory.empty() ? std::string() : directory + "/") + "_rels/" + name + ".rels";
}

// The part a relationship's target names, from the package's root.
std::string Resolve(const std::string& sourceDirectory, const std::string& target) {
  std::vector<std::string> parts;
  std::string path = target.starts_with('/')   ? target.substr(1)
                     : sourceDirectory.empty() ? target
                                               : sourceDirectory + "/" + target;
  std::stringstream pieces(path);
  for (std::string piece; std::getline(pieces, piece, '/');) {
    // A ".." above the root is dropped; for example, Resolve("xl", "../docProps/app.xml") gives
    // "docProps/app.xml".
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
  }
  std::string resolved;
  for (const std::string& piece : parts) resolved += (resolved.empty() ? "" : "/") + piece;
  return resolved;
}

bool HasType(const pugi::xml_node& relationship, std::string_view type) {
  // The Type is matched by suffix, so the check does not depend on which namespace URI precedes
  // it.
  return std::string_view(relationship.attribute("Type").value()).ends_with(type);
}

std::string MainPart(const TPackage& package) {
  TXmlPart root;
  Load(package, "_rels/.rels", root);
  // The first officeDocument relationship wins; Refuse never returns, so no value is needed after
  // the loop.
  for (pugi::xml_node relationship : root.Root.children())
    if (HasType(relationship, "/officeDocument"))
      return Resolve("", relationship.attribute("Target").value());
  package.Refuse();
}

}  // namespace sorbelin
