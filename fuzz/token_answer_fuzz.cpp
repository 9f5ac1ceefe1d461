// Token answers from the network: the status text and the token line.
#include "core/oauth/token_answer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const std::string_view answer = oauth::AnswerText(received);
    const oauth::TokenStatus status = oauth::ReadTokenStatus(answer);
    if (status.check == oauth::StatusCheck::kRead &&
        status.text.find('\r') != std::string_view::npos) {
        std::abort();
    }
    const oauth::TokenAnswer parsed = oauth::ParseTokenAnswer(answer);
    if (parsed.stoppedAt > answer.size()) {
        std::abort();
    }
    if (parsed.result == oauth::TokenParse::kFound) {
        // Neither value can carry a line end into the credentials file.
        if (parsed.token.find_first_of("\r\n&") != std::string_view::npos ||
            parsed.secret.find_first_of("\r\n&") != std::string_view::npos) {
            std::abort();
        }
    } else if (!parsed.token.empty() || !parsed.secret.empty()) {
        std::abort();
    }
    return 0;
}
