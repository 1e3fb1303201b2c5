// CStatus: what a function that can fail returns. It reads forwards at the call
// site (`if (LoadThing().Failed())`), carries the reason when the callee has one
// to give (empty when the callee already wrote its own log line), and cannot be
// dropped: the class is [[nodiscard]], so every function returning it is too.
//
// bool stays for predicates only (true = yes). The few operations whose meaning
// is fixed by an outside contract as "true when it failed" (the window, file and
// loader interfaces, and LoadScript) keep that bool at that boundary and say so
// where they are declared.
#pragma once

#include <string>
#include <utility>

namespace quorvel {

class [[nodiscard]] CStatus {
public:
    // Success.
    CStatus() = default;
    static CStatus Ok() { return CStatus(); }
    // Failure, with the reason when there is one to pass on.
    static CStatus Fail(std::string reason = std::string())
    {
        CStatus status;
        status.m_failed = true;
        status.m_reason = std::move(reason);
        return status;
    }
    // From a "true when it failed" result of an outside contract.
    static CStatus FromFailed(bool failed) { return failed ? Fail() : Ok(); }

    bool Failed() const { return m_failed; }
    bool Succeeded() const { return !m_failed; }
    // Why it failed; empty on success or when the callee logged the reason itself.
    const std::string& Reason() const { return m_reason; }

    // For callers that have nothing to do with a failure, with a comment saying why.
    void Ignore() const {}

private:
    bool m_failed = false;
    std::string m_reason;
};

} // namespace quorvel
