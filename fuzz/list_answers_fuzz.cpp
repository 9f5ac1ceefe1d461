// Answers of the list requests as any server may send them: checking the
// answer and reading list names, member counts and member pages must stay
// inside the bytes and the table.
#include "core/lists/list_answers.h"
#include "core/net/api_call.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the received bytes, so a read past them is caught.
    const net::ApiReply reply = net::CheckAnswer(
        net::AnswerHolding(std::string_view(reinterpret_cast<const char*>(data), size)));
    // Read the body whatever the verdict, so every parser sees every input.
    const std::string_view body = reply.Ok() ? reply.Body() : reply.answer.Bytes();
    lists::ListNamesOfAnswer(body);
    const lists::MemberCount count = lists::ReadMemberCount(body);
    if (count.verdict == lists::MemberCountVerdict::kOk && count.count > lists::kMaxMemberCount) {
        std::abort();
    }
    MemberTable table(3);
    lists::ReadMembersPage(body, table, 1);
    if (table.size() != 3) {
        std::abort();
    }
    return 0;
}
