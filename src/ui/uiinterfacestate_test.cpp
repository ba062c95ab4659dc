#include "ui/uiinterfacestate.h"

#include <gtest/gtest.h>

namespace {

// The account-creation wizard's shape: 7 pages, starting at 1.
TEST(UiInterfaceStateTest, NextThenBackReturnsToTheStartAndRecordsTheWayBack) {
    UiInterfaceState s(7);
    EXPECT_EQ(s.GetState(), UINT32_MAX);
    s.Init(7, 1);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(s.GetLinks(i).next, -1) << i;
    s.SetNext(4);
    EXPECT_EQ(s.GoNext(), 4u);
    EXPECT_EQ(s.GetBack(), 1);
    // A second road to page 4 changes its way back.
    s.SetNextOf(2, 4);
    s.Set(2);
    EXPECT_EQ(s.GoNext(), 4u);
    EXPECT_EQ(s.GoBack(), 2u);
    EXPECT_EQ(s.GetNextState(), 4);
    EXPECT_EQ(s.GetLinks(4).back, 2);
}

TEST(UiInterfaceStateTest, ReplaceTakesTheCurrentPagesPlaceInTheChain) {
    UiInterfaceState s(11);
    s.Init(11, 4);
    EXPECT_EQ(s.Replace(4), 0);
    // On the first page there is no back page whose next link could move.
    EXPECT_EQ(s.Replace(5), 1);
    EXPECT_EQ(s.GetState(), 5u);
    EXPECT_EQ(s.GetBack(), -1);
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(s.GetLinks(i).next, -1) << i;
    s.SetNext(6);
    s.GoNext();
    EXPECT_EQ(s.Replace(7), 1);
    EXPECT_EQ(s.GetLinks(5).next, 7);
    EXPECT_EQ(s.GetBack(), 5);
    EXPECT_EQ(s.GoBack(), 5u);
}

TEST(UiInterfaceStateDeathTest, CallerErrorsAreAsserted) {
    UiInterfaceState s(3);
    s.Init(3, 0);
    EXPECT_DEATH(s.SetNext(0), "fromState != toState");
    EXPECT_DEATH(s.Set(3), "ValidateState\\(newState\\)");
    // A page never linked has nowhere to go.
    EXPECT_DEATH(s.GoNext(), "ValidateState");
    EXPECT_DEATH(s.GoBack(), "ValidateState");
}

}  // namespace
