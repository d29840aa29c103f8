// A MidiOut for tests: it records every message with the time it came, and opens or not as
// the test says.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/audio.h"

namespace qm::sound {

class RecordingMidiOut : public MidiOut {
public:
    struct Message {
        std::chrono::steady_clock::time_point at;
        std::uint8_t status, data1, data2;
    };

    bool canOpen = true;  // false: behaves as a machine without a synthesiser

    bool open() override {
        std::lock_guard<std::mutex> g(m_mutex);
        ++opens;
        m_open = canOpen;
        return m_open;
    }
    void close() override {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_open) ++closes;
        m_open = false;
    }
    bool isOpen() const override {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_open;
    }
    void shortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_messages.push_back({std::chrono::steady_clock::now(), status, data1, data2});
    }
    void reset() override {
        std::lock_guard<std::mutex> g(m_mutex);
        ++resets;
    }

    std::vector<Message> messages() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_messages;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_messages.clear();
    }

    int opens = 0, closes = 0, resets = 0;

private:
    mutable std::mutex m_mutex;
    bool m_open = false;
    std::vector<Message> m_messages;
};

} // namespace qm::sound
