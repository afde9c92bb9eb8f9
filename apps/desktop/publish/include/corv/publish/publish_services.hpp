#pragma once
// What the YouTube and X uploads reach the outside through: the HTTP sender,
// the services' base addresses, the credentials the environment gave at
// start-up, and the clock and pause of X's processing wait. The program uses
// the real ones; tests answer in place of the network and of time.

#include <chrono>
#include <functional>
#include <thread>

#include "corv/net/http_client.hpp"
#include "corv/settings/environment_values.hpp"
#include "corv/settings/service_addresses.hpp"

namespace corv::desktop {

struct PublishServices {
  http::Sender send{};
  ServiceAddresses addresses{};
  EnvironmentValues environment{};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

}  // namespace corv::desktop
