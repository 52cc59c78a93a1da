/*
 * Checks the critical-error handling at two levels. The table test calls the mapping directly,
 * with no machine involved. The fixture tests install the real handler in a simulated DOS, make
 * one open fail, and look at both the error raised and the calls logged since the install. That
 * log matters because the handler's own requests, and their order, are part of what it promises.
 */
#include "failure/critical_error.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/sim/dos_sim.h"

namespace vt {
namespace {

// The two versions lie on either side of major version 3, where the handler starts to use the
// extended error.
constexpr DosVersion kDos2{2, 11};
constexpr DosVersion kDos3{3, 30};

CriticalError event(uint8_t code, bool character_device) {
  CriticalError e;
  e.code = code;
  e.character_device = character_device;
  return e;
}

// Several rows fit more than one rule, so they pin the order: a write-protected disk with a
// sharing violation gives 70 without a reset, while the same code with no extended error gives 70
// with one.
TEST(CriticalErrorMapping, EveryRowInItsOrder) {
  struct Case {
    uint8_t code;
    bool character_device;
    DosVersion version;
    uint8_t extended;
    uint16_t number;
    bool reset_disk;
  } cases[] = {
      // Sharing and lock violations come first, on DOS 3.0 and later only.
      {kCritGeneralFailure, false, kDos3, kExtSharingViolation, 70, false},
      {kCritNotReady, true, kDos3, kExtLockViolation, 70, false},
      {kCritWriteProtect, false, kDos3, kExtSharingViolation, 70, false},
      {kCritNotReady, false, kDos2, kExtSharingViolation, 71, false},
      {kCritGeneralFailure, false, kDos3, kExtCannotMake, 57, false},
      // The codes that name their error whatever the unit.
      {kCritWriteProtect, false, kDos3, kExtNone, 70, true},
      {kCritWriteProtect, false, kDos2, kExtNone, 70, true},
      {kCritUnknownUnit, false, kDos3, kExtNone, 68, false},
      {kCritUnknownUnit, true, kDos3, kExtNone, 68, false},
      {kCritOutOfPaper, true, kDos3, kExtNone, 27, false},
      {kCritWriteFault, false, kDos3, kExtNone, 25, false},
      {kCritWriteFault, true, kDos2, kExtNone, 25, false},
      // Character devices.
      {kCritNotReady, true, kDos3, kExtNone, 24, false},
      {kCritUnknownMedia, true, kDos3, kExtNone, 57, false},
      {kCritReadFault, true, kDos3, kExtNone, 57, false},
      {kCritGeneralFailure, true, kDos2, kExtNone, 57, false},
      // Disk drives.
      {kCritNotReady, false, kDos3, kExtNone, 71, false},
      {kCritUnknownMedia, false, kDos3, kExtNone, 72, false},
      {kCritCrc, false, kDos3, kExtNone, 57, false},
      {kCritSectorNotFound, false, kDos3, kExtNone, 57, false},
      {kCritGeneralFailure, false, kDos2, kExtNone, 57, false},
  };
  // The extended error is passed even for DOS 2 rows, so the mapping itself must ignore it: not
  // ready on a disk with a sharing violation stays 71 there.
  for (const Case& c : cases) {
    CriticalMapping m =
        map_critical_error(event(c.code, c.character_device), c.version, c.extended);
    EXPECT_EQ(m, (CriticalMapping{c.number, c.reset_disk}))
        << "code " << int(c.code) << (c.character_device ? " char" : " disk") << " DOS "
        << int(c.version.major) << " ext " << int(c.extended) << " gave " << m.number;
  }
}

// The extended value travels with the fault, for the handler to fetch by its own request while it
// deals with the error.
Fault critical_fault(uint8_t code, bool character_device, uint8_t extended = kExtNone) {
  Fault f;
  f.kind = Fault::Kind::kCritical;
  f.critical = event(code, character_device);
  f.extended = extended;
  return f;
}

// A file step at `offset` whose open meets the critical error `fault`.
Error failing_open(SimDos& sim, const Fault& fault, uint16_t offset = 0x0123) {
  // The call count is the index of the next call, so nothing may call the machine between this
  // line and the open.
  sim.inject_at(sim.call_count(), fault);  // the open that follows
  StatementPlace place(offset);
  try {
    sim.open("C:\\DATA.TXT", kAccessRead);
  } catch (const Error& error) {
    return error;
  }
  // Reached only if the open returns normally, which means no error was raised; the empty error
  // then lets the caller's comparisons fail too.
  ADD_FAILURE() << "the handler answered DOS instead of raising";
  return {};
}

std::vector<Op> ops_of(const SimDos& sim) {
  std::vector<Op> ops;
  for (const Call& c : sim.calls()) ops.push_back(c.op);
  return ops;
}

class CriticalErrorHandler : public ::testing::Test {
 protected:
  // The log start is taken last, so that calls made while setting up stay out of the compared
  // sequence.
  void install(DosVersion version) {
    sim.set_version(version.major, version.minor);
    Vectors v;
    v.critical = make_critical_handler(sim, version);
    sim.set_vectors(v);
    sim.clear_faults();
    log_start = sim.call_count();
  }
  std::vector<Op> ops_since_install() const {
    std::vector<Op> all = ops_of(sim);
    // Copies the tail of the log from log_start, leaving out whatever came before the handler was
    // in place.
    return std::vector<Op>(all.begin() + static_cast<long>(log_start), all.end());
  }
  SimDos sim;
  size_t log_start = 0;
};

TEST_F(CriticalErrorHandler, RaisesAtThePlaceOfTheStepAfterAskingTheVersion) {
  install(kDos3);
  Error e = failing_open(sim, critical_fault(kCritNotReady, false), 0x0123);
  EXPECT_EQ(e.code, kErrDiskNotReady);
  EXPECT_EQ(e.place, (Place{kStatementSegment, 0x0123}));
  // The version request comes last because it must be made before the error leaves the handler;
  // the extended error is needed earlier, for the mapping.
  EXPECT_EQ(ops_since_install(), (std::vector<Op>{Op::kOpen, Op::kExtendedError, Op::kVersion}));
}

TEST_F(CriticalErrorHandler, Dos2NeverAsksTheExtendedError) {
  install(kDos2);
  // The fault carries a sharing violation that would give 70 on DOS 3; here the device timeout
  // must win.
  EXPECT_EQ(failing_open(sim, critical_fault(kCritNotReady, true, kExtSharingViolation)).code,
            kErrDeviceTimeout);
  EXPECT_EQ(ops_since_install(), (std::vector<Op>{Op::kOpen, Op::kVersion}));
}

// A general failure alone maps to 57, so 70 can only come from the extended error.
TEST_F(CriticalErrorHandler, SharingViolationFromTheExtendedError) {
  install(kDos3);
  EXPECT_EQ(
      failing_open(sim, critical_fault(kCritGeneralFailure, false, kExtSharingViolation)).code,
      kErrPermissionDenied);
}

TEST_F(CriticalErrorHandler, WriteProtectResetsTheDiskFirst) {
  install(kDos3);
  EXPECT_EQ(failing_open(sim, critical_fault(kCritWriteProtect, false)).code, kErrPermissionDenied);
  // The reset falls between choosing the error and asking the version, since the mapping decides
  // whether one is needed.
  EXPECT_EQ(ops_since_install(),
            (std::vector<Op>{Op::kOpen, Op::kExtendedError, Op::kDiskReset, Op::kVersion}));
}

TEST_F(CriticalErrorHandler, CriticalErrorDuringTheResetIsIgnored) {
  install(kDos3);
  // Takes the installed handler out so that a recording wrapper can call it; the copy shares its
  // resetting flag with the original.
  CriticalHandler handler = sim.vectors().critical;
  std::vector<CriticalAction> answers;
  // Records what the handler answers DOS; only the re-entered call answers.
  Vectors v;
  // When the handler raises, the exception skips push_back, so only answers that really return to
  // DOS are recorded.
  v.critical = [&](const CriticalError& e) {
    CriticalAction a = handler(e);
    answers.push_back(a);
    return a;
  };
  // Two faults are set: this one meets the disk reset, and the one from failing_open meets the
  // open that causes that reset.
  sim.set_vectors(v);
  sim.inject_on(Op::kDiskReset, 0, critical_fault(kCritWriteProtect, false));

  // The outer error still comes out as 70, though a second critical error occurred inside its
  // reset.
  EXPECT_EQ(failing_open(sim, critical_fault(kCritWriteProtect, false)).code, kErrPermissionDenied);
  EXPECT_EQ(answers, (std::vector<CriticalAction>{CriticalAction::kIgnore}));

  // Once out of the reset, the next critical error is handled in full again.
  sim.clear_faults();
  // Had the resetting flag stayed set, this error would be answered with Ignore and the count
  // below would be 2.
  EXPECT_EQ(failing_open(sim, critical_fault(kCritNotReady, false)).code, kErrDiskNotReady);
  EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace vt
