#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ecr/port_diagnosis.h"

namespace tmx::ecr {

std::string PortDevice(int16_t port, const std::string& storedDevice) {
  if (!storedDevice.empty()) return storedDevice;
  std::string var = "TILLWIRE_COM" + std::to_string(port);
  if (const char* env = std::getenv(var.c_str()); env && *env) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string DescribePortFailure(int16_t port, const std::string& storedDevice) {
  if (port < 1 || port > 20) return "port numbers run from 1 to 20";
  std::string device = PortDevice(port, storedDevice);
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return device + ": no such device";
  if (access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    std::string group = "dialout";
    if (const struct group* g = getgrgid(st.st_gid)) group = g->gr_name;
    return device + ": permission denied (members of the group " + group + " may use it)";
  }
  return device + ": busy, held by another program, or not a serial line";
}

}  // namespace tmx::ecr
