#include "base/error.h"

#include <cstdlib>

#include "base/reason.h"

namespace vt {

namespace {
// One thread, one run: the place is process state, like the return address
// that DOS code would find on its stack.
Place g_place{kStatementSegment, 0};

// Enough to throw an error, and then a second one met while reporting it.
constexpr size_t kReserveBytes = 16 * 1024;
void* g_reserve = nullptr;

void on_allocation_failure() {
  std::free(g_reserve);
  g_reserve = nullptr;
  throw OutOfHostMemory(g_place);
}
}  // namespace

bool hold_memory_reserve() {
  if (g_reserve == nullptr) g_reserve = std::malloc(kReserveBytes);
  std::set_new_handler(on_allocation_failure);
  return g_reserve != nullptr;
}

void raise_error(uint16_t code) {
  forget_reason();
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
