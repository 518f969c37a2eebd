#pragma once
// Test support: a fixture for tests that write and read documents. Each test
// gets a private temporary folder, document prompts answered by the test's
// own `Prompts` object (no dialog), and message boxes recorded; all of it
// goes when the test ends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/document_prompts.h"
#include "platform/message_box_recorder.h"

namespace keq::test {

template <class Prompts>
class DocumentFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "keq_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        prompts_ = std::make_shared<Prompts>();
        messages_ = std::make_shared<MessageBoxRecorder>();
        installPrompts_ = std::make_unique<ScopedDocumentPrompts>(prompts_);
        installMessages_ = std::make_unique<ScopedMessageBoxService>(messages_);
    }
    void TearDown() override
    {
        installMessages_.reset();
        installPrompts_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The path of `name` inside the test's folder.
    std::string At(const std::string& name) const { return (dir_ / name).string(); }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> out;
        for (const auto& c : messages_->calls())
            out.push_back(c.text);
        return out;
    }

    std::filesystem::path dir_;
    std::shared_ptr<Prompts> prompts_;
    std::shared_ptr<MessageBoxRecorder> messages_;
    std::unique_ptr<ScopedDocumentPrompts> installPrompts_;
    std::unique_ptr<ScopedMessageBoxService> installMessages_;
};

} // namespace keq::test
