/*
 * Builds compact JSON in one string. Each value call first runs beforeValue, which puts a comma
 * between siblings using a stack of one first-item flag per open container. It skips the comma
 * right after a key.
 */
#include "JsonWriter.h"

#include "JsonText.h"

namespace orvik {

void JsonWriter::beforeValue() {
    // The key already wrote its separator, so its value must not add a comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // At top level the stack is empty, so several top-level values run together with no comma.
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

// Closes the innermost container; the caller keeps begins and ends paired and of the same kind.
JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    appendJsonString(out_, name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view bytes) {
    beforeValue();
    appendJsonString(out_, bytes);
    return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

}  // namespace orvik
