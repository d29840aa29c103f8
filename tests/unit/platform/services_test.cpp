// The services chosen with a backend: what each backend shares with other programs, and that the
// engine's threads take the stack the program's services say, and fonts found by the system.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "platform/services.h"
#include "platform/system/fonts.h"
#include "platform/thread.h"

namespace qm::platform {
namespace {

// Services of a made-up system whose process threads have a small stack.
class TestServices : public SystemServices {
public:
    std::size_t processStackSize() const override { return std::size_t(3) << 20; }
};

struct Replaced {
    explicit Replaced(Services& s) { setServicesForTest(&s); }
    ~Replaced() { setServicesForTest(nullptr); }
};

std::size_t stackOfThisThread() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

TEST(Services, EveryBackendBuiltInHasServicesAndAHeadlessRunSharesNoClipboard) {
    for (const BackendEntry& entry : backends()) EXPECT_EQ(&servicesOf(entry.name), &entry.services()) << entry.name;
    EXPECT_EQ(&servicesOf("no-such-backend"), &servicesOf("headless"));
    EXPECT_EQ(servicesOf("headless").openClipboard(), nullptr);
}

TEST(Services, TheStartUpChoiceFollowsTheBackendVariable) {
    const char* before = std::getenv("QUELMAR_BACKEND");
    const std::string saved = before ? before : "";
    setenv("QUELMAR_BACKEND", "headless", 1);
    EXPECT_EQ(chosenBackendName(), "headless");
    if (before) setenv("QUELMAR_BACKEND", saved.c_str(), 1);
    else unsetenv("QUELMAR_BACKEND");
}

TEST(Services, ProcessThreadsTakeTheStackTheServicesSay) {
    TestServices test;
    Replaced replaced(test);
    std::size_t seen = 0;
    LargeStackThread thread;
    ASSERT_TRUE(thread.start([&] { seen = stackOfThisThread(); }));
    thread.join();
    EXPECT_EQ(seen, test.processStackSize());

    // A size given outright wins.
    runOnLargeStack([&] { seen = stackOfThisThread(); }, std::size_t(5) << 20);
    EXPECT_EQ(seen, std::size_t(5) << 20);
}

TEST(Services, TheSystemFindsAFontForKnownAndUnknownFamilies) {
    const auto known = matchFont({.family = "DejaVu Sans", .fallbackFamily = "DejaVu Sans", .bold = true});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->family, "DejaVu Sans");
    EXPECT_TRUE(std::filesystem::exists(known->file)) << known->file;
    EXPECT_FALSE(known->embolden);  // DejaVu has a bold face of its own

    const auto unknown = matchFont({.family = "No Such Family 7", .fallbackFamily = "DejaVu Sans", .italic = true});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->family, "DejaVu Sans");
}

} // namespace
} // namespace qm::platform
