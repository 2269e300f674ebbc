// A test suite's headless EGL context (made once per suite) and a fresh GL
// renderer for each test. Without a context the tests fail, never skip.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui_runtime/native_plume/renderer/gl_renderer.h"
#include "gui_runtime/native_plume/renderer/headless_gl_context.h"

namespace gl_test {

namespace renderer = corvane::gui_runtime::native_plume::renderer;

class HeadlessGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto made = renderer::HeadlessGlContext::create();
    if (made) context_ = made->release();
    else error_ = new std::string(made.error());
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(context_, nullptr) << "no headless OpenGL context: " << (error_ ? *error_ : "");
    ASSERT_TRUE(context_->make_current());
    auto made = renderer::GlRenderer::create();
    ASSERT_TRUE(made.has_value()) << made.error();
    gl_ = std::move(*made);
  }
  void TearDown() override { gl_.reset(); }

  static inline renderer::HeadlessGlContext* context_ = nullptr;
  static inline std::string* error_ = nullptr;
  std::unique_ptr<renderer::GlRenderer> gl_;
};

}  // namespace gl_test
