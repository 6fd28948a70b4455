#include "core/options.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

using nlohmann::json;

struct LoadCase {
    const char* key;
    const char* stored_json;
    const char* expected_text;  // for text options
    bool expected_flag;         // for flag options
};

class OptionLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(OptionLoading, ConvertsStoredValueByItsLoadRule) {
    const LoadCase& c = GetParam();
    json saved = json::object();
    saved[c.key] = json::parse(c.stored_json);
    const OptionStore store(saved);
    for (const OptionSpec& spec : OPTION_TABLE) {
        if (spec.key != c.key) {
            continue;
        }
        if (spec.kind == OptionKind::flag) {
            EXPECT_EQ(store.flag(spec.id), c.expected_flag) << c.stored_json;
        } else {
            EXPECT_EQ(store.text(spec.id).toStdString(), c.expected_text) << c.stored_json;
        }
        return;
    }
    FAIL() << "no option with key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionLoading,
    ::testing::Values(
        // truth value: only false, null, zero, "" and empty containers are false
        LoadCase{"use_gpu", R"("false")", "", true}, LoadCase{"use_gpu", R"("0")", "", true},
        LoadCase{"use_gpu", R"("")", "", false}, LoadCase{"use_gpu", "false", "", false},
        LoadCase{"use_gpu", "null", "", false}, LoadCase{"use_gpu", "0", "", false},
        LoadCase{"use_gpu", "0.0", "", false}, LoadCase{"use_gpu", "[]", "", false},
        LoadCase{"use_gpu", "{}", "", false}, LoadCase{"use_gpu", "[0]", "", true},
        LoadCase{"use_gpu", "-1", "", true}, LoadCase{"frame_number_names", "true", "", true},
        // text form: numbers become their shortest text
        LoadCase{"interval", "2.5", "2.5", false}, LoadCase{"interval", "5", "5", false},
        LoadCase{"interval", "5.0", "5.0", false}, LoadCase{"interval", "1e-5", "1e-05", false},
        LoadCase{"interval", "1e16", "1e+16", false},
        LoadCase{"quality_percent", "92.0", "92.0", false},
        LoadCase{"quality_percent", R"(" 92 ")", " 92 ", false},
        LoadCase{"scene_threshold", R"("Very High")", "Very High", false},
        LoadCase{"interval", "null", "", false}, LoadCase{"interval", "true", "true", false},
        LoadCase{"interval", "[1,2]", "[1,2]", false},
        // as stored: strings unchanged, null empty
        LoadCase{"output_format", R"("JPG")", "JPG", false},
        LoadCase{"output_format", "null", "", false},
        LoadCase{"global_output_path", R"("D:\\Vidéos\\日本")", "D:\\Vidéos\\日本", false},
        LoadCase{"in_time", R"("00:00:01.500")", "00:00:01.500", false}));

TEST(OptionStore, MissingKeysAndNonObjectsGiveDefaults) {
    for (const json& saved : {json::object(), json::array(), json(nullptr), json("text")}) {
        const OptionStore store(saved);
        EXPECT_EQ(store.text(Opt::extract_mode_var), "interval");
        EXPECT_EQ(store.text(Opt::interval_var), "5");
        EXPECT_EQ(store.text(Opt::global_output_path_var), "");
        EXPECT_TRUE(store.flag(Opt::use_gpu_var));
        EXPECT_FALSE(store.flag(Opt::frame_number_names_var));
    }
}

TEST(OptionStore, SettingsMappingHasEveryKeyInTableOrderAndNoStrangers) {
    const OptionStore store(json{{"output_format", "exr"}, {"not_an_option", 1}});
    const auto data = store.to_settings();
    ASSERT_EQ(data.size(), OPTION_COUNT);
    std::size_t i = 0;
    for (const auto& [key, value] : data.items()) {
        EXPECT_EQ(key, OPTION_TABLE[i].key);
        EXPECT_EQ(value.is_boolean(), OPTION_TABLE[i].kind == OptionKind::flag) << key;
        ++i;
    }
    EXPECT_EQ(data["output_format"], "exr");
    EXPECT_FALSE(data.contains("not_an_option"));
}

TEST(OptionStore, ChangedIsEmittedOnlyForRealChanges) {
    OptionStore store;
    std::vector<Opt> seen;
    QObject::connect(&store, &OptionStore::changed, [&seen](Opt id) { seen.push_back(id); });
    store.set_text(Opt::interval_var, QStringLiteral("5"));  // unchanged
    store.set_text(Opt::interval_var, QStringLiteral("2,5"));
    store.set_flag(Opt::use_gpu_var, true);  // unchanged
    store.set_flag(Opt::use_gpu_var, false);
    EXPECT_EQ(seen, (std::vector<Opt>{Opt::interval_var, Opt::use_gpu_var}));
    EXPECT_EQ(store.text(Opt::interval_var), "2,5");
    EXPECT_FALSE(store.flag(Opt::use_gpu_var));
}

}  // namespace
}  // namespace vistrel
