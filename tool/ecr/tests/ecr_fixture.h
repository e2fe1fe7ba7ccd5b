// The common ground of the end-to-end tests: a simulated register on COM1, a scripted UiPort, a
// throw-away program folder and a register session over them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_folder.h"
#include "app/testing/fake_uiport.h"
#include "app/testing/result_words.h"
#include "ecr/transfer.h"
#include "sim_harness.h"

namespace tmx::ecr {

using tmx::testing::Ended;

class EcrFixture : public ::testing::Test {
 protected:
  // engine: the table context the session opens tables with (null when the test needs none).
  void Start(CODE4* engine) {
    ASSERT_TRUE(sim_.ok()) << sim_.error();
    folder_ = std::filesystem::temp_directory_path() /
              ("ecr-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "db");
    session_ = std::make_unique<EcrSession>(ui_, engine, folder_.string() + "/");
    ProgramFolder = folder_.string() + "/";  // where the table rewrites keep their copies
    session_->port = static_cast<int16_t>(sim_.port());
    TransferState = 1;  // as the window sets it before a transfer
  }
  void TearDown() override {
    session_.reset();
    std::filesystem::remove_all(folder_);
    TransferState = 0;
  }

  // The commands the register received, in order.
  std::vector<std::string> Journal() {
    std::vector<std::string> out;
    for (const auto& e : sim_.snapshot().journal) out.push_back(e.command);
    return out;
  }
  std::string ErrLog() {
    std::ifstream in(folder_ / "err.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool ErrLogExists() { return std::filesystem::exists(folder_ / "err.log"); }

  tmtest::SimHarness sim_{1};
  testing::FakeUiPort ui_;
  std::filesystem::path folder_;
  std::unique_ptr<EcrSession> session_;
};

}  // namespace tmx::ecr
