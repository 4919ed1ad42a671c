// A process of its own for the tests that need one: the dictionary's language is chosen
// once per process. Prints one answer per line for each text given.
//   LingoProbe traduce LIBRARY TEXT...   Traduce of the library loaded from that file
//   LingoProbe module ROOTDIR TEXT...    Translate of a module started on that installation;
//                                        "window:" before a text: the window text translation
//   LingoProbe format ROOTDIR FORMAT N   TranslateFormat(FORMAT, N)
#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "localisation/LangClient.h"

using namespace sorbelin;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  if (mode == "traduce") {
    void* library = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!library) return 3;
    auto traduce = reinterpret_cast<TTraduceFn>(::dlsym(library, "Traduce"));
    if (!traduce) return 3;
    for (int i = 3; i < argc; ++i) {
      std::string text(traduce(argv[i], nullptr, 0) + 1, '\0');
      std::size_t length = traduce(argv[i], text.data(), text.size());
      std::cout << text.substr(0, length) << "\n";
    }
    ::dlclose(library);
    return 0;
  }
  SetProgramDir(argv[2]);
  Services().MakeTranslationComponent = CreateModuleLang;  // as the programs' start does
  CreateGlobal();
  if (mode == "module") {
    for (int i = 3; i < argc; ++i) {
      std::string text = argv[i];
      if (text.rfind("window:", 0) == 0)
        std::cout << TranslateWindowText(text.substr(7)) << "\n";
      else
        std::cout << Translate(text) << "\n";
    }
  } else if (mode == "format" && argc == 5) {
    std::cout << TranslateFormat(argv[3], std::atoi(argv[4])) << "\n";
  }
  DestroyGlobal();
  return 0;
}
