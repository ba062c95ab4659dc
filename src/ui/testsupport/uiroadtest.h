// The shell's screens against the test login server on loopback: the login
// client runs on the frame system's context, and the services the Game frame
// calls beside it (file client, mission login procedures, friend requests)
// are inert.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/frame/testsupport/frsystest.h"

struct PropContext;

// Installs and removes the inert services; the mission login's travel,
// cancel, connect and disconnect and the friend status are recorded (NbRecord), the
// file client's modes kept.
void UiRoadTestInstallServices();
void UiRoadTestRemoveServices();
std::vector<uint32_t> &UiRoadTestFileClientModes();

class UiRoadTest : public FrameSystemTest {
protected:
    // A 1024 x 768 frame system whose context is current, preferences, the UI
    // context, the services, and a login client with no account or address.
    void SetUp() override;
    void TearDown() override;

    // Starts the login client against the server on loopback at `port`.
    bool StartClient(uint16_t port);
    void StopClient();
    // Runs the client until `pred` holds, the frame context at its pace.
    bool Pump(const std::function<bool()> &pred);
    static PropContext *FrameProp();

    bool started = false;
};
