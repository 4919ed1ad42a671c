// The C functions of the automation library over one process-wide query server. The
// program is initialised on the first call and released at process end.
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "shell/AutomationServer.h"
#include "shell/StartUp.h"
#include "sorbelin/mxi.h"

using namespace sorbelin;

namespace {

enum class TLibraryState { lsFresh, lsReady, lsFailed, lsReleased };

// Constant-initialised, so usable whatever the order of static construction.
std::mutex gLock;
TLibraryState gState = TLibraryState::lsFresh;
TQueryServer* gServer = nullptr;

// Registered once the program is initialised, so that it runs before the destructors
// of the statics the initialisation made: the queries first, then the program, in the
// order FinaliseProgram needs.
void ReleaseAtExit() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gState != TLibraryState::lsReady) return;
  gState = TLibraryState::lsReleased;
  try {
    delete gServer;
    gServer = nullptr;
    FinaliseProgram();
  } catch (...) {  // nothing may escape at process end
  }
}

// The server, the program initialised on first use; none when that failed. Called with
// the lock held.
TQueryServer* Server() {
  if (gState == TLibraryState::lsFresh) {
    gState = TLibraryState::lsFailed;
    // The programs move to their installation directory when they start; a library must
    // leave its host's working directory as it was (the host's relative file names, and
    // destination files named without a directory, mean that directory).
    std::error_code ignored;
    const std::filesystem::path hostDirectory = std::filesystem::current_path(ignored);
    struct TKeepDirectory {
      const std::filesystem::path& directory;
      ~TKeepDirectory() {
        std::error_code ignored;
        if (!directory.empty()) std::filesystem::current_path(directory, ignored);
      }
    } keep{hostDirectory};
    try {
      if (InitialiseProgram(kQueryProgramName)) {
        // no window to ask with: a prompt takes the values stored with the query
        if (!Services().Prompt) Services().Prompt = StoredValuesPrompt();
        gServer = new TQueryServer;
        gState = TLibraryState::lsReady;
        std::atexit(ReleaseAtExit);
      } else {
        FinaliseProgram();
      }
    } catch (...) {
      try {
        FinaliseProgram();
      } catch (...) {
      }
    }
  }
  return gState == TLibraryState::lsReady ? gServer : nullptr;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Why the last call failed, for mxiLastError; written under the lock.
std::string gLastError;

template <typename Action>
int Serve(int failure, Action&& action) {
  try {
    std::lock_guard<std::mutex> lock(gLock);
    gLastError.clear();
    TQueryServer* server = Server();
    if (!server) {
      gLastError = Translate(
          "Sorbelin n'a pas pu démarrer : aucune installation n'a été trouvée (le répertoire "
          "du programme, $SORBELIN_ROOTDIR ou RootDir de /etc/sorbelin/sorbelin.conf), ou "
          "ses fichiers de référence sont illisibles.");
      return failure;
    }
    int answer = action(*server);
    gLastError = server->LastError();
    return answer;
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

int mxiNewQuery(void) {
  return Serve(0, [](TQueryServer& server) { return server.NewQuery(); });
}

int mxiLoadQuery(const char* name, const char* fileName, const char* userName,
                 const char* password) {
  return Serve(0, [&](TQueryServer& server) {
    return server.LoadQuery(Text(name), Text(fileName), Text(userName), Text(password));
  });
}

int mxiRunQuery(const char* name) {
  return Serve(0, [&](TQueryServer& server) { return server.RunQuery(Text(name)); });
}

int mxiFirst(const char* name) {
  return Serve(0, [&](TQueryServer& server) { return server.First(Text(name)); });
}

int mxiNext(const char* name) {
  return Serve(0, [&](TQueryServer& server) { return server.Next(Text(name)); });
}

int mxiEof(const char* name) {
  return Serve(1, [&](TQueryServer& server) { return server.Eof(Text(name)); });
}

int mxiGetField(const char* name, int index, char* dest, size_t destSize) {
  if (dest && destSize > 0) dest[0] = '\0';
  return Serve(
      0, [&](TQueryServer& server) { return server.GetField(Text(name), index, dest, destSize); });
}

int mxiFieldCount(const char* name) {
  return Serve(0, [&](TQueryServer& server) { return server.FieldCount(Text(name)); });
}

int mxiSetQueryStep(const char* name, int stepNumber) {
  return Serve(0,
               [&](TQueryServer& server) { return server.SetQueryStep(Text(name), stepNumber); });
}

int mxiCloseQuery(const char* name) {
  return Serve(0, [&](TQueryServer& server) { return server.CloseQuery(Text(name)); });
}

const char* mxiVersion(void) { return SorbelinVersion(); }

const char* mxiLastError(void) {
  std::lock_guard<std::mutex> lock(gLock);
  return gLastError.c_str();
}

}  // extern "C"
