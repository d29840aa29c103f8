// The evaluator: runs element blocks as instruction sequences or evaluates them as
// expressions, on the running process's value stack.
#pragma once

#include <string_view>

#include "interp/context.h"
#include "interp/element.h"

namespace qm {

// The deepest nesting of runs the evaluator allows; deeper is error erStackOverflow.
constexpr int32_t kMaxEvalDepth = 10000;

// The nesting allowed now: kMaxEvalDepth, unless the host lowered it at start-up to what the machine's
// process stacks hold (limitEvalDepth). Deeper runs are error erStackOverflow, never a stack that
// runs out.
int32_t evalDepthLimit();
// Lowers the allowed nesting to `depth` (kept between 1 and kMaxEvalDepth; 0 or less: kMaxEvalDepth
// again). Called once at start-up, before any process runs.
void limitEvalDepth(int32_t depth);

// Where a block of instructions stands: whether the call that ends it may be a tail call,
// and where output and stop end up. Whoever runs a block says which it is; the state is
// an argument of that run, not something the process context keeps.
//
//   state         given by                               tail call   output and stop
//   Body          a user procedure called by name        yes         end the procedure at once; output whose
//                 (entries 0, 1, 2): its body                        input is one user call lets the caller's
//                                                                    bindings go early (see outputOperand)
//   TemplateBody  a user procedure called by apply,      no          end the procedure; the primitive takes
//                 map, filter or generate (entries 3,                its value back at once, with nobody
//                 4): its body                                       there to run a tail call
//   Nested        every primitive that runs a list (if,  no          leave the list as a pending stop that the
//                 repeat, run, catch, ask ...)                       primitive's caller passes outwards
//   TopLevel      runTopLevel: a process, a line of a    no          stop ends the instructions quietly; output
//                 loaded object text, the engine's                   has nobody to take its value: an error
//                 instructions
// A call made by a primitive through callAsCommand is never a tail call, whatever the
// state of the block the primitive stands in.
enum class TailState : uint8_t {
    Nested,        // a list a primitive runs: no tail calls
    Body,          // a procedure body called by name: its last call is a tail call
    TemplateBody,  // a procedure body called through a template entry: no tail calls
    TopLevel,      // top-level instructions: no tail calls, output is out of place
};

// Runs the block as an instruction sequence; returns when it ends or a stop is pending.
// state says where the block stands (see TailState): a list a primitive runs is Nested.
void runBlock(ProcessContext& cx, ElementBlock* block, TailState state = TailState::Nested);
// Runs a list or word as instructions (compiled with kind 0), holding it meanwhile: what
// it runs may erase the last other reference to it.
inline void runList(ProcessContext& cx, tlogoobject* code, TailState state = TailState::Nested) {
    Ref<tlogoobject> keep = code;
    runBlock(cx, code->Compile(kCompileInstructions), state);
}
// Evaluates the block as one expression; the caller receives the value unheld.
tlogoobject* evaluateBlock(ProcessContext& cx, ElementBlock* block);
tlogoobject* evaluateList(ProcessContext& cx, tlogoobject* code);

// Calls a descriptor with n inputs already on the stack, as the evaluator would.
void callAsCommand(ProcessContext& cx, tProcDesc* d, tlogoobject* target, int32_t level, int32_t n);
void callAsReporter(ProcessContext& cx, tProcDesc* d, tlogoobject* target, int32_t level, int32_t n);

// Finds a procedure from the current object (the ask table first when set).
tProcDesc* lookupProcedure(ProcessContext& cx, int32_t code, int32_t& level);

// Runs pending tail calls to their end (used by callers of user procedures).
void runTrampoline(ProcessContext& cx);

} // namespace qm
