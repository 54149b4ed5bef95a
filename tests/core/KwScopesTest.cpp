/*
 * Checks that exit callbacks run when their scope closes, and that values handed to a pool scope
 * outlive it.
 */
#include "core/KwScopes.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <string>

namespace {

TEST(KwScopes, RunOnExitRunsOnceInReverseOrderOfScopes)
{
    std::string trace;
    {
        __KwRunOnExit outer([&] { trace += "outer;"; });
        {
            __KwRunOnExit inner([&] { trace += "inner;"; });
            trace += "body;";
        }
        // A null callback is accepted and adds nothing to the trace.
        __KwRunOnExit none(nullptr);
    }
    EXPECT_EQ(trace, "body;inner;outer;");
}

TEST(KwScopes, PoolScopesKeepTheShapeOfCallers)
{
    QString kept;
    {
        _KwMemPool pool;
        __KwMemPool loop;
        for (int pass = 0; pass < 3; ++pass) {
            kept = QString::number(pass);
            loop.Keep(kept);
            loop.Drain();
        }
        loop.ReleaseEverything();
    }
    // The string was declared outside the pools, so it still holds the last pass's number.
    EXPECT_EQ(kept, QStringLiteral("2"));
}

} // namespace
