#pragma once

#include <cstdint>
#include <string>

namespace tmx::ecr {

// The device behind a port number as the link library maps it (the stored device, else
// $TILLWIRE_COM<n>, else /dev/ttyS<n-1>) and, when it cannot be used, why: missing, not
// permitted (naming the group that grants access), or held by another program.
std::string PortDevice(int16_t port, const std::string& storedDevice);
std::string DescribePortFailure(int16_t port, const std::string& storedDevice);

}  // namespace tmx::ecr
