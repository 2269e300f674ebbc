// A test fixture base for GL tests of the surface stages: one headless
// context per suite, made current before every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace scene_test {

class HeadlessGlSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = corvane::gui_runtime::native_plume::renderer::HeadlessGlContext::create();
    if (!made) {
      context_error_ = new std::string(made.error());
      return;
    }
    context_ = made->release();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  // Call first in SetUp (ASSERT_NO_FATAL_FAILURE).
  void make_context_current() {
    ASSERT_NE(context_, nullptr) << "no headless OpenGL context: " << (context_error_ ? *context_error_ : "");
    ASSERT_TRUE(context_->make_current());
  }

  static inline corvane::gui_runtime::native_plume::renderer::HeadlessGlContext* context_ = nullptr;
  static inline std::string* context_error_ = nullptr;
};

}  // namespace scene_test
