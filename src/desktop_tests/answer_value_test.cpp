// The answer to the page as a script value: the text arrives whole, and making it leaves nothing
// behind (the sanitizer build's leak check runs this with glib's slices on malloc, so a bytes
// object kept alive would be reported).

#include <gtest/gtest.h>

#include <string>

#include "platform/shell/gtk_app.hpp"

namespace morvane::shell::gtk {
namespace {

TEST(AnswerValue, CarriesTheWholeTextAndKeepsNothing) {
  JSCContext* context = jsc_context_new();
  const std::string texts[] = {
      "[true,null]",
      R"([false,"Command x not found"])",
      "[true,\"Ready \xE2\x80\x94 native\"]",
      std::string("[true,\"a\\u0000b\"]"),
      std::string(100000, 'x'),
  };
  for (int round = 0; round < 100; ++round) {
    for (const std::string& text : texts) {
      JSCValue* value = answer_value(context, text);
      ASSERT_TRUE(jsc_value_is_string(value));
      GBytes* back = jsc_value_to_string_as_bytes(value);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(back, &size));
      EXPECT_EQ(std::string(data, size), text);
      g_bytes_unref(back);
      g_object_unref(value);
    }
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace morvane::shell::gtk
