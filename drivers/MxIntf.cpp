#include "MxIntf.h"

#include "MxTranslate.h"

namespace sorbelin {

std::string FieldTypeNameOf(int dataType) {
  switch (dataType) {
    case ftString: return "ALPHA";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc: return "NUMBER";
    case ftBoolean: return "LOGICAL";
    case ftCurrency: return "MONEY";
    case ftBCD: return "BCD";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: return "TIMESTAMP";
    case ftBlob:
    case ftFmtMemo: return "BLOB";
    case ftMemo: return "MEMO";
    case ftGraphic: return "GRAPHIC";
    default: return "UNKNOWN";
  }
}

namespace {
struct DriverState {
  std::function<std::unique_ptr<TIMxDriver>()> factory;
  std::unique_ptr<TIMxDriver> driver;
};
DriverState& State() {
  static DriverState state;
  return state;
}
}  // namespace

TIMxDriver& EnsureDriver() {
  DriverState& state = State();
  if (!state.driver) {
    if (!state.factory) throw EMxInternal(Translate("No database engine driver is installed"));
    state.driver = state.factory();
    if (!state.driver) throw EMxInternal(Translate("No database engine driver is installed"));
  }
  return *state.driver;
}

TIMxDriver* EngineDriver() { return State().driver.get(); }

void SetDriverFactory(std::function<std::unique_ptr<TIMxDriver>()> factory) {
  State().driver.reset();
  State().factory = std::move(factory);
}

}  // namespace sorbelin
