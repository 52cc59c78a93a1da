#include "failure/error.h"

namespace vt {

namespace {
// One thread, one run: the place is process state, like the return address
// that DOS code would find on its stack.
Place g_place{kStatementSegment, 0};
}  // namespace

void raise(uint16_t code) {
  throw Error{code, g_place};
}

Place current_place() {
  return g_place;
}

void set_current_place(Place place) {
  g_place = place;
}

StatementPlace::StatementPlace(uint16_t offset) : saved_(g_place) {
  g_place = Place{kStatementSegment, offset};
}

StatementPlace::~StatementPlace() {
  g_place = saved_;
}

}  // namespace vt
