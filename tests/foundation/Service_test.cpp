// The stand-in mechanism: a slot answers with the null implementation until
// an owner installs its own, and a guard lends one for a scope.
#include <gtest/gtest.h>

#include "foundation/Service.h"

namespace {

class ICounter {
public:
    virtual ~ICounter() = default;
    virtual int Count() { return 0; }
};

class CSeven : public ICounter {
public:
    int Count() override { return 7; }
};

TEST(Service, NullUntilInstalledAndAfterNullIsInstalled) {
    TService<ICounter> slot;
    EXPECT_FALSE(slot.Installed());
    EXPECT_EQ(slot->Count(), 0);

    CSeven seven;
    ICounter* previous = slot.Install(&seven);
    EXPECT_TRUE(slot.Installed());
    EXPECT_EQ(slot->Count(), 7);

    // Putting the previous one back restores the null implementation.
    EXPECT_EQ(slot.Install(previous), &seven);
    EXPECT_FALSE(slot.Installed());
    slot.Install(&seven);
    slot.Install(nullptr);
    EXPECT_FALSE(slot.Installed());
    EXPECT_EQ(slot->Count(), 0);
}

TEST(Service, GuardsRestoreWhatWasInstalled) {
    TService<ICounter> slot;
    CSeven seven, other;
    {
        TServiceGuard<ICounter> lent(slot, &seven);
        EXPECT_EQ(&*slot, &seven);
        {
            TServiceGuard<ICounter> kept(slot);  // keeps the current one
            slot.Install(&other);
            EXPECT_EQ(&*slot, &other);
        }
        EXPECT_EQ(&*slot, &seven);
    }
    EXPECT_FALSE(slot.Installed());
}

}  // namespace
