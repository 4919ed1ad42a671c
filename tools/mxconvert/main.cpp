// mxconvert: shows any object stream file of the system (data models, queries,
// reference files; scrambled or plain) as indented text, and turns such a text back into
// the same file, byte for byte. Administrators keep models and queries under version
// control as text; tests compare files through it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "datamodel/MxDataModel.h"
#include "destinations/MxDest.h"
#include "framework/MxClassRegistry.h"
#include "framework/MxRawStream.h"
#include "framework/MxStreams.h"
#include "framework/MxText.h"
#include "query/MxQuery.h"

using namespace sorbelin;

namespace {

// Printed to standard output for --help or -h, and to standard error with exit status 2 when an
// option is unknown or the count of file names is wrong.
const char* kUsage =
    "Usage: mxconvert [--to-text | --to-binary] [--show-secrets] INPUT [OUTPUT]\n"
    "\n"
    "Converts an object stream file (.MDD data model, .MQR query, .MXF reference file,\n"
    "scrambled or plain) to its readable text form, or such a text back to the file.\n"
    "Without --to-text or --to-binary the direction follows from INPUT: a file that\n"
    "starts like an object stream becomes text, anything else is read as text.\n"
    "OUTPUT defaults to standard output; \"-\" as INPUT reads standard input.\n"
    "\n"
    "Clear passwords (database logins of a model) are shown as `hidden` unless\n"
    "--show-secrets is given; a text with hidden values does not convert back, so use\n"
    "--show-secrets for texts kept under version control (and keep those texts safe).\n"
    "\n"
    "The conversion keeps everything the file holds: binary -> text -> binary gives the\n"
    "same bytes (including the scrambling and any unusual header), and a text written by\n"
    "mxconvert comes back unchanged through binary -> text.\n"
    "\n"
    "Text form:\n"
    "  stream scrambled 0x5A        layout: plain, scrambled MASK, or mixed MASK\n"
    "                               (plain header, scrambled body)\n"
    "  object TMxDataModel          one record; a quoted name follows for components\n"
    "    Id = 3                     integers (a width such as 3:i32 keeps a wider encoding)\n"
    "    Name = 'Ventes'            texts in quotes, '' for a quote, #13 for control bytes\n"
    "    Ratio = 1.5                extended floats (ext:<20 hex digits> when not decimal)\n"
    "    Kind = ltOneToMany         identifiers; False, True and nil\n"
    "    Style = [fsBold]           sets\n"
    "    Prompt.Strings = ( 'a' )   lists of values\n"
    "    BinProp = { 0A0B }         byte blocks in hexadecimal\n"
    "    object TMxTableList        child records follow the properties\n"
    "    end\n"
    "  end\n"
    "Lines starting with // are comments.\n"
    "\n"
    "Exit status: 0 done, 1 the input could not be converted, 2 bad usage.\n";

// Returns the whole input as bytes. With "-" it reads standard input up to its end. Otherwise the
// file is opened in binary mode, so no line ending is translated, and a file that cannot be opened
// raises EFOpenError carrying the system's reason from errno.
std::vector<uint8_t> ReadInput(const std::string& name) {
  if (name == "-") {
    std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    return std::vector<uint8_t>(all.begin(), all.end());
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + name + "\". " + std::strerror(errno));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An empty name, meaning no OUTPUT was given, or "-" sends the bytes to standard output; a failed
// flush there raises EWriteError. A named file is truncated first, so any earlier content is
// replaced.
void WriteOutput(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (name.empty() || name == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (std::fflush(stdout) != 0) throw EWriteError("Cannot write to standard output");
    return;
  }
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream's state is tested only after close, so a failure while writing or while flushing
  // the last bytes both raise EWriteError.
  out.close();
  if (!out) throw EWriteError("Cannot write file \"" + name + "\"");
}

// Every class library this build has; a later library adds its registration here.
void RegisterKnownClasses() { RegisterQueryClasses(); }

// The first byte XOR 0xFF gives the mask, which then unmasks the next two bytes. For example, FF
// 0A 00 gives mask 0 (a plain header), and A5 50 5A gives mask 0x5A, since 0x50^0x5A is 10 and
// 0x5A^0x5A is 0. Inputs shorter than three bytes are never taken for a stream, so they are read
// as text.
bool LooksLikeObjectStream(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 3) return false;
  uint8_t mask = bytes[0] ^ 0xFF;  // 0 for a plain header
  return (bytes[1] ^ mask) == 10 && (bytes[2] ^ mask) == 0;
}

}  // namespace

// Options may come in any order and before or after the file names; a later --to-text or
// --to-binary overrides an earlier one, and --help stops at once whatever follows.
int main(int argc, char** argv) {
  enum { kAuto, kToText, kToBinary } direction = kAuto;
  bool showSecrets = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--to-text") {
      direction = kToText;
    } else if (arg == "--to-binary") {
      direction = kToBinary;
    } else if (arg == "--show-secrets") {
      showSecrets = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "mxconvert: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || files.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  RegisterKnownClasses();
  // An empty name makes WriteOutput use standard output.
  std::string output = files.size() == 2 ? files[1] : "";
  try {
    std::vector<uint8_t> input = ReadInput(files[0]);
    // Only the automatic direction looks at the bytes; an explicit option is kept even when the
    // content suggests the other way.
    if (direction == kAuto) direction = LooksLikeObjectStream(input) ? kToText : kToBinary;
    if (direction == kToText) {
      // The second argument is true unless --show-secrets was given, so by default the text hides
      // clear passwords and will not convert back.
      std::string text = RawStreamToText(ParseRawStream(input), !showSecrets);
      WriteOutput(output, std::vector<uint8_t>(text.begin(), text.end()));
    } else {
      // The text is taken byte for byte into a string, with no change of encoding.
      std::vector<uint8_t> bytes =
          WriteRawStream(TextToRawStream(std::string(input.begin(), input.end())));
      WriteOutput(output, bytes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mxconvert: %s: %s\n", files[0].c_str(), ExceptionMessage(error).c_str());
    return 1;
  }
  return 0;
}
