// The two sides of the platform contract: the host's machine (POSIX or
// Win32) in a scratch folder and the simulated one, set up the same way, so
// that a case asks both the same and expects one answer. The machine's own
// cases are in platform/dos_contract_test.cpp, the command interpreter's in
// command/dos_contract_test.cpp.
#ifndef VORTELAN_PLATFORM_SIM_CONTRACT_H_
#define VORTELAN_PLATFORM_SIM_CONTRACT_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/sim/dos_sim.h"
#ifdef _WIN32
#include <chrono>

#include "platform/cp437.h"
#include "platform/win32/machine.h"
#include "platform/win32/names.h"
#include "platform/win32/readers_only.h"
#else
#include "platform/posix/machine.h"
#include "platform/posix/names.h"
#include "platform/posix/scratch_cwd.h"
#endif

namespace vt::contract {

// The host path of the command interpreter the host's side runs; the
// interpreter's cases set it (relative: to the folder the test starts in).
inline std::string interpreter_host_path;

// One side of the seam. Set-up names are relative to the working folder,
// spelt as the host keeps them, with "/" between folders.
class Machine {
 public:
  virtual ~Machine() = default;
  virtual Dos& dos() = 0;
  virtual void file(const std::string& name, std::string_view bytes) = 0;
  virtual void folder(const std::string& name) = 0;
  // A second name for a file: a hard link, or a symbolic one. False when
  // the host would not make it.
  virtual bool link(const std::string& name, const std::string& target, bool symbolic) = 0;
  // A FIFO; false when the host has none to make.
  virtual bool fifo(const std::string& name) = 0;
  // Names in a folder ("" for the working one) as spelt, in byte order.
  virtual std::vector<std::string> names(const std::string& folder) = 0;
  // The bytes of the file of exactly this spelling, if there is one.
  virtual std::optional<std::string> bytes(const std::string& name) = 0;
  // The command tail of a machine started with `args` as its one argument.
  virtual std::string tail_for(const std::string& args) = 0;
  // The DOS path of the command interpreter.
  virtual std::string interpreter() = 0;
};

// Set-up on the host's own disk, in its working folder.
class HostDisk : public Machine {
 public:
  void folder(const std::string& name) override {
    std::error_code failed;
    std::filesystem::create_directory(name, failed);
  }
  bool link(const std::string& name, const std::string& target, bool symbolic) override {
    std::error_code failed;
    if (symbolic) {
      std::filesystem::create_symlink(target, name, failed);
    } else {
      std::filesystem::create_hard_link(target, name, failed);
    }
    return !failed;
  }
  bool fifo(const std::string& name) override {
#ifdef _WIN32
    (void)name;
    return false;
#else
    return make_fifo(name);
#endif
  }
  std::vector<std::string> names(const std::string& folder) override {
    std::vector<std::string> out;
    std::error_code failed;
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, failed))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

#ifdef _WIN32
// The host side on Windows, in a scratch folder under the host's own
// temporary one.
class HostMachine : public HostDisk {
 public:
  HostMachine() {
    namespace fs = std::filesystem;
    std::error_code failed;
    saved_ = fs::current_path(failed);
    fs::path base = fs::temp_directory_path(failed);
    auto start = std::chrono::steady_clock::now().time_since_epoch().count();
    for (auto n = start; !entered_ && n < start + 100; ++n) {
      dir_ = base / ("vtk" + std::to_string(n));
      if (fs::create_directory(dir_, failed)) {
        fs::current_path(dir_, failed);
        entered_ = !failed;
      }
    }
    dos_ = make_win32_dos();
  }
  ~HostMachine() override {
    dos_.reset();
    std::error_code failed;
    std::filesystem::current_path(saved_, failed);
    if (entered_) std::filesystem::remove_all(dir_, failed);
  }
  bool ready() const { return entered_; }

  Dos& dos() override { return *dos_; }
  void file(const std::string& name, std::string_view bytes) override {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // The host finds a name whatever its case, so the spelling is checked
  // against the folder's listing.
  std::optional<std::string> bytes(const std::string& name) override {
    size_t cut = name.rfind('/');
    std::string folder = cut == std::string::npos ? "" : name.substr(0, cut);
    std::vector<std::string> in = names(folder);
    if (std::find(in.begin(), in.end(), name.substr(cut + 1)) == in.end()) return std::nullopt;
    std::error_code failed;
    if (!std::filesystem::is_regular_file(name, failed)) return std::nullopt;
    std::ifstream in_file(name, std::ios::binary);
    std::stringstream ss;
    ss << in_file.rdbuf();
    return ss.str();
  }
  std::string tail_for(const std::string& args) override {
    std::u16string line = u"vortelan";
    if (!args.empty()) {
      line.push_back(u' ');
      line.append(cp437_to_utf16(args));
    }
    return make_win32_dos(line)->command_tail();
  }
  // The companion interpreter, in the folder the test is started in.
  std::string interpreter() override {
    return utf16_to_cp437((saved_ / interpreter_host_path).u16string());
  }

 private:
  std::filesystem::path saved_;
  std::filesystem::path dir_;
  bool entered_ = false;
  std::unique_ptr<Dos> dos_;
};
#else
class HostMachine : public HostDisk {
 public:
  HostMachine() {
    entered_ = scratch_.enter(scratch_pattern("vtk"));
    dos_ = start("vortelan");
  }
  ~HostMachine() override {
    dos_.reset();
    scratch_.leave();
  }
  bool ready() const { return entered_; }

  Dos& dos() override { return *dos_; }
  void file(const std::string& name, std::string_view bytes) override {
    spit(name, std::string(bytes));
  }
  std::optional<std::string> bytes(const std::string& name) override {
    std::error_code failed;
    if (!std::filesystem::is_regular_file(name, failed)) return std::nullopt;
    return slurp(name);
  }
  std::string tail_for(const std::string& args) override { return start(args)->command_tail(); }
  std::string interpreter() override { return dos_path_of(interpreter_host_path, NameCodec{}); }

 private:
  static std::unique_ptr<Dos> start(const std::string& args) {
    std::string program = "vortelan";
    std::string arg = args;
    char* argv[] = {program.data(), arg.data(), nullptr};
    return make_posix_dos(arg.empty() ? 1 : 2, argv);
  }

  ScratchCwd scratch_;
  bool entered_ = false;
  std::unique_ptr<Dos> dos_;
};
#endif

class SimMachine : public Machine {
 public:
  explicit SimMachine(SimDos::ProgramMain interpreter) {
    sim_.set_cwd("WORK");
    if (interpreter) sim_.set_program(std::move(interpreter));
    sim_.set_host_copy(true);  // as the POSIX host serves it
  }

  Dos& dos() override { return sim_; }
  void file(const std::string& name, std::string_view bytes) override {
    sim_.add_file(dos_name(name), bytes);
  }
  void folder(const std::string& name) override { sim_.add_dir(dos_name(name)); }
  bool link(const std::string& name, const std::string& target, bool symbolic) override {
    if (!sim_.exists(dos_name(target))) {
      sim_.add_dangling_link(dos_name(name));
    } else if (symbolic) {
      sim_.add_symbolic_link(dos_name(name), dos_name(target));
    } else {
      sim_.add_link(dos_name(name), dos_name(target));
    }
    return true;
  }
  bool fifo(const std::string& name) override {
    sim_.add_fifo(dos_name(name));
    return true;
  }
  std::vector<std::string> names(const std::string& folder) override {
    return sim_.list(dos_name(folder));
  }
  std::optional<std::string> bytes(const std::string& name) override {
    size_t cut = name.rfind('/');
    std::string folder = cut == std::string::npos ? "" : name.substr(0, cut);
    std::vector<std::string> in = names(folder);
    if (std::find(in.begin(), in.end(), name.substr(cut + 1)) == in.end()) return std::nullopt;
    return sim_.file(dos_name(name));
  }
  std::string tail_for(const std::string& args) override {
    SimDos fresh;
    fresh.set_tail(args);
    return fresh.command_tail();
  }
  std::string interpreter() override { return "C:\\COMMAND.COM"; }

 private:
  static std::string dos_name(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }

  SimDos sim_;
};

struct Side {
  const char* name;
  std::function<std::unique_ptr<Machine>()> make;
};

inline void PrintTo(const Side& side, std::ostream* os) {
  *os << side.name;
}

class ContractTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    m_ = GetParam().make();
    ASSERT_TRUE(m_) << "no scratch folder";
  }
  void TearDown() override { m_.reset(); }

  Dos& dos() { return m_->dos(); }
  uint16_t open(std::string_view path, uint8_t access) {
    DosResult r = dos().open(path, access);
    EXPECT_FALSE(r.failed()) << path << " error " << r.error;
    return r.value;
  }
  // A write's count, or its error as "error N".
  std::string put(uint16_t h, std::string_view bytes) {
    DosResult r =
        dos().write(h, reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
    return r.failed() ? "error " + std::to_string(r.error) : std::to_string(r.value);
  }
  // Bytes read up to `count` or the end, or the error as "error N".
  std::string get(uint16_t h, uint16_t count = 0xFFFF) {
    std::string out;
    uint8_t buf[5];
    while (out.size() < count) {
      uint16_t want = static_cast<uint16_t>(std::min<size_t>(sizeof buf, count - out.size()));
      DosResult r = dos().read(h, buf, want);
      if (r.failed()) return "error " + std::to_string(r.error);
      if (r.value == 0) break;
      out.append(reinterpret_cast<char*>(buf), r.value);
    }
    return out;
  }
  // The working folder as a DOS path, from 47h.
  std::string cwd() {
    std::string dir;
    EXPECT_FALSE(dos().current_directory(0, &dir).failed());
    return "C:\\" + dir;
  }

  std::unique_ptr<Machine> m_;
};

inline std::unique_ptr<Machine> host_machine() {
  auto m = std::make_unique<HostMachine>();
  if (!m->ready()) return nullptr;
  return m;
}

#ifdef _WIN32
inline constexpr const char* kHostName = "Win32";
#else
inline constexpr const char* kHostName = "Posix";
#endif

// The two sides, the simulated one running `interpreter` as its command
// interpreter (none: it runs no program).
inline auto both_machines(SimDos::ProgramMain interpreter = nullptr) {
  return ::testing::Values(
      Side{kHostName, host_machine},
      Side{"Sim", [interpreter] { return std::make_unique<SimMachine>(interpreter); }});
}

inline std::string side_name(const ::testing::TestParamInfo<Side>& side) {
  return side.param.name;
}

}  // namespace vt::contract

#endif  // VORTELAN_PLATFORM_SIM_CONTRACT_H_
