#include "platform/turn_gate.h"

namespace vx::platform {
namespace {
thread_local TurnGate* t_gate = nullptr;
}  // namespace

TurnGateScope::TurnGateScope(TurnGate* gate) : m_previous(t_gate) { t_gate = gate; }
TurnGateScope::~TurnGateScope() { t_gate = m_previous; }

bool AwaitTurn() { return t_gate ? t_gate->AwaitTurn() : true; }
bool HasTurnGate() { return t_gate != nullptr; }

}  // namespace vx::platform
