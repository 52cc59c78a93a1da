// The program's statements: from the title box to the summary.
#ifndef VORTELAN_CONVERT_RUN_SEQUENCE_H_
#define VORTELAN_CONVERT_RUN_SEQUENCE_H_

#include <string>

#include "base/string_space.h"
#include "convert/runtime.h"
#include "platform/dos.h"

namespace vt {

// Where the statements get the name to convert: the command-tail text, and
// the answer typed at the prompt when that is empty. The caller hands them
// in, so that the run sequence needs nothing from the services above it.
struct NameSources {
  std::string (*command_tail)(Dos& dos);
  void (*prompted_answer)(Runtime& rt, Text& var);
  // The command-tail text as typed, before its letters are upper-cased:
  // one spelling must not reach another file than the other.
  std::string (*tail_as_given)(Dos& dos) = nullptr;
};

void run_sequence(Runtime& rt, const NameSources& names);
// The same run with every statement of the conversion loop taken as it is
// written, none by its usual case in place: the reference that the usual
// run is held to.
void run_sequence_by_statements(Runtime& rt, const NameSources& names);

}  // namespace vt

#endif  // VORTELAN_CONVERT_RUN_SEQUENCE_H_
