// The embedding program's requests and their answers.
//
//   request                       state                          effect                      answer
//   1125 polite (param 1)         a project is loading           every process asked to stop 1 (the engine runs on)
//   1125 polite                   otherwise                      the engine ends             0
//   1125 forced (param 0)         any                            the engine ends             0
//   1126 snapshot                 none open                      the window's picture shared its number
//   1126 snapshot                 one open already, or failure   nothing                     0
//   1127 release                  any                            the snapshot removed        0
#include "host/host_requests.h"

namespace qm {

std::int64_t HostRequests::handle(std::uint32_t message, std::int64_t param) {
    switch (message) {
    case hmCloseRequest:
        if (param == 1 && m_actions.loading && m_actions.loading()) {
            if (m_actions.stopProcesses) m_actions.stopProcesses();
            return 1;
        }
        if (m_actions.close) m_actions.close();
        return 0;
    case hmPrintSnapshot: {
        if (m_snapshot) return 0;
        const Bitmap* picture = m_actions.picture ? m_actions.picture() : nullptr;
        if (!picture) return 0;
        std::string error;
        m_snapshot = platform::PrintSnapshot::create(*picture, error);
        return m_snapshot ? m_snapshot->number() : 0;
    }
    case hmReleaseSnapshot:
        m_snapshot.reset();
        return 0;
    default:
        return 0;
    }
}

} // namespace qm
