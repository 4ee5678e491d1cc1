// One get and one set of the encrypted player document on the profile of a player who has played
// all 400 stages (about 1,300 keys), against the raw file work each contains: the read of the
// file, and the durable write of the same bytes (temporary file, flush, rename).
//
// The document lives on the build's disk (not in memory-backed storage), since the flush is the
// part of a set that matters. Ratios: BM_Get / BM_RawRead and BM_Set / BM_RawWrite.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/Base64.h"
#include "data/DocumentEncoder.h"
#include "data/DocumentText.h"
#include "data/ExtensionUserDefault.h"
#include "data/UserDataManagerKey.h"
#include "data/Xxtea.h"
#include "engine/io/FileUtils.h"

namespace {

// The profile: per stage a best score and stars; the profile's own counters, flags and times;
// and keys standing for the backend record, store receipts and push switches, of typical sizes.
std::string profileJson() {
    std::mt19937 random(400);
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    auto add = [&](const std::string& key, const std::string& value) {
        document.AddMember(rapidjson::Value(key.c_str(), allocator),
                           rapidjson::Value(value.c_str(), allocator), allocator);
    };
    for (int stage = 1; stage <= 400; ++stage) {
        add(UserDataManagerKey::getBestScore(UserDataManagerKey::ProgressStageName, stage),
            std::to_string(10000 + random() % 990000));
        add(UserDataManagerKey::getStageStar(stage), std::to_string(1 + random() % 3));
    }
    add(UserDataManagerKey::getProgress(UserDataManagerKey::ProgressStageName), "400");
    add(UserDataManagerKey::Heart, "3");
    for (const auto* key :
         {&UserDataManagerKey::LastUseHeartTime, &UserDataManagerKey::LastMapScratchTime,
          &UserDataManagerKey::LastGivenLoginBonusTime, &UserDataManagerKey::StartFreeHeartTime,
          &UserDataManagerKey::LastUseFreeContinueTime,
          &UserDataManagerKey::LastSaveNeighborhoodsTime})
        add(*key, "1513752000.000000");
    for (int item = 1; item <= 8; ++item) {
        add(UserDataManagerKey::getHasItem(item), std::to_string(random() % 20));
        add(UserDataManagerCountKey::UseItemType(item), std::to_string(random() % 200));
    }
    for (const auto* key : {&UserDataManagerCountKey::Play, &UserDataManagerCountKey::Clear,
                            &UserDataManagerCountKey::GameOver, &UserDataManagerCountKey::Launch,
                            &UserDataManagerCountKey::UseItem, &UserDataManagerCountKey::ViewMovie})
        add(*key, std::to_string(random() % 5000));
    for (const auto* key :
         {&UserDataManagerAlreadyKey::FirstLaunch, &UserDataManagerAlreadyKey::AgreeRule,
          &UserDataManagerAlreadyKey::Review, &UserDataManagerAlreadyKey::ConfirmBirthday})
        add(*key, "1");
    char hex[41];
    while (document.MemberCount() < 1300) {
        for (int i = 0; i < 40; ++i) hex[i] = "0123456789abcdef"[random() % 16];
        hex[40] = 0;
        add(hex, "1");
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

struct Fixture {
    std::string directory = std::string(BONBON_BINARY_DIR) + "/bench-data/";
    std::string fileText;
    Fixture() {
        auto& files = engine::FileUtils::shared();
        files.createDirectory(directory);
        files.setWritablePath(directory);
        const std::string plain = profileJson();
        fileText = ExtensionUserDefault::encrypteData(plain, ExtensionUserDefault::cipherKey());
        files.writeText(ExtensionUserDefault::getInstance()->getFilePath(), fileText);
        std::printf("profile: %zu bytes of JSON, %zu bytes of file\n", plain.size(),
                    fileText.size());
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_Get(benchmark::State& state) {
    auto& store = *ExtensionUserDefault::getInstance();
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(store.getStringForKey("stage_star_200", "0"));
}
BENCHMARK(BM_Get);

void BM_RawRead(benchmark::State& state) {
    const std::string path = ExtensionUserDefault::getInstance()->getFilePath();
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(engine::FileUtils::shared().tryReadText(path));
}
BENCHMARK(BM_RawRead);

void BM_Set(benchmark::State& state) {
    auto& store = *ExtensionUserDefault::getInstance();
    fixture();
    int score = 100000;
    for (auto _ : state) store.setIntegerForKey("stage_normal_best_score_200", ++score);
}
BENCHMARK(BM_Set)->Unit(benchmark::kMicrosecond);

// The texts a run of sets writes differ from one set to the next (the cipher spreads every change
// over the whole text), so the raw write cycles through such texts rather than repeating one.
void BM_RawWrite(benchmark::State& state) {
    auto& store = *ExtensionUserDefault::getInstance();
    const std::string path = store.getFilePath();
    fixture();
    std::vector<std::string> texts;
    for (int i = 0; i < 16; ++i) {
        store.setIntegerForKey("stage_normal_best_score_200", 500000 + i);
        texts.push_back(engine::FileUtils::shared().readText(path));
    }
    std::size_t next = 0;
    for (auto _ : state) engine::FileUtils::shared().writeText(path, texts[next++ % texts.size()]);
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMicrosecond);

// A set and a raw write of the bytes that set wrote, alternately, so that the drift of the disk's
// speed affects both alike; the counters give the mean of each and their ratio. The raw write
// goes to a second file beside the document: rewriting the document itself would make every set
// find a file changed by someone else and read it again, which a player's game never sees.
void BM_SetAgainstRawWrite(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto& store = *ExtensionUserDefault::getInstance();
    const std::string path = store.getFilePath();
    const std::string rawPath = path + "-raw";
    fixture();
    Clock::duration setTime{}, rawTime{};
    int score = 200000;
    for (auto _ : state) {
        const auto start = Clock::now();
        store.setIntegerForKey("stage_normal_best_score_200", ++score);
        const auto middle = Clock::now();
        state.PauseTiming();
        const std::string written = engine::FileUtils::shared().readText(path);
        state.ResumeTiming();
        const auto rawStart = Clock::now();
        engine::FileUtils::shared().writeText(rawPath, written);
        const auto end = Clock::now();
        setTime += middle - start;
        rawTime += end - rawStart;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["set_us"] =
        std::chrono::duration<double, std::micro>(setTime).count() / iterations;
    state.counters["raw_write_us"] =
        std::chrono::duration<double, std::micro>(rawTime).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(setTime).count() /
                              std::chrono::duration<double>(rawTime).count();
}
BENCHMARK(BM_SetAgainstRawWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same for a get and a raw read of the file.
void BM_GetAgainstRawRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto& store = *ExtensionUserDefault::getInstance();
    const std::string path = store.getFilePath();
    fixture();
    Clock::duration getTime{}, rawTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(store.getStringForKey("stage_star_200", "0"));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(engine::FileUtils::shared().tryReadText(path));
        const auto end = Clock::now();
        getTime += middle - start;
        rawTime += end - middle;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["get_us"] =
        std::chrono::duration<double, std::micro>(getTime).count() / iterations;
    state.counters["raw_read_us"] =
        std::chrono::duration<double, std::micro>(rawTime).count() / iterations;
    state.counters["ratio"] = std::chrono::duration<double>(getTime).count() /
                              std::chrono::duration<double>(rawTime).count();
}
BENCHMARK(BM_GetAgainstRawRead)->UseRealTime();

// The layers of a get without the file, to show where its time goes.
void BM_DecodeLayers(benchmark::State& state) {
    const std::string text = fixture().fileText;
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    for (auto _ : state) {
        const auto cipher = Base64::decode(text);
        const auto plain = Xxtea::decrypt(*cipher, key);
        rapidjson::Document document;
        document.Parse(plain->data(), plain->size());
        benchmark::DoNotOptimize(document.MemberCount());
    }
}
BENCHMARK(BM_DecodeLayers);

// The work a set adds to the write of its bytes: changing the value in the document's text,
// enciphering and encoding it, in the buffers the store keeps from one set to the next. With the
// raw write's time this bounds the ratio a set can reach on this disk.
void BM_EncodeLayers(benchmark::State& state) {
    std::string plain =
        *Xxtea::decrypt(*Base64::decode(fixture().fileText), ExtensionUserDefault::cipherKey());
    rapidjson::Document document;
    document.ParseInsitu(plain.data());
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    DocumentText text;
    DocumentEncoder encoder;
    benchmark::DoNotOptimize(text.of(document).size());
    rapidjson::Value& value = document["stage_normal_best_score_200"];
    const auto index = static_cast<std::size_t>(document.FindMember("stage_normal_best_score_200") -
                                                document.MemberBegin());
    int score = 300000;
    for (auto _ : state) {
        const std::string digits = std::to_string(++score);
        value.SetString(digits.c_str(), document.GetAllocator());
        text.valueChanged(document, index);
        benchmark::DoNotOptimize(encoder.encode(text.of(document), key).size());
    }
}
BENCHMARK(BM_EncodeLayers)->Unit(benchmark::kMicrosecond);

// The same work the way a set did it before: the Writer over the whole document, then the cipher
// and Base64 each into a new string. The yardstick for BM_EncodeLayers in the same run.
void BM_EncodeLayersWhole(benchmark::State& state) {
    const std::string plain =
        *Xxtea::decrypt(*Base64::decode(fixture().fileText), ExtensionUserDefault::cipherKey());
    rapidjson::Document document;
    document.Parse(plain.data(), plain.size());
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(ExtensionUserDefault::encrypteData(
            std::string_view(buffer.GetString(), buffer.GetSize()), key));
    }
}
BENCHMARK(BM_EncodeLayersWhole)->Unit(benchmark::kMicrosecond);

// The cipher alone on the document's words: the floor of the work a set adds, since its rounds
// are one chain of dependent steps.
void BM_XxteaEncipher(benchmark::State& state) {
    const std::string plain =
        *Xxtea::decrypt(*Base64::decode(fixture().fileText), ExtensionUserDefault::cipherKey());
    std::vector<std::uint32_t> words((plain.size() + 3) / 4 + 1);
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    for (auto _ : state) {
        Xxtea::encipherWords(words.data(), words.size(), key);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_XxteaEncipher)->Unit(benchmark::kMicrosecond);

void BM_Base64Decode(benchmark::State& state) {
    const std::string text = fixture().fileText;
    for (auto _ : state) benchmark::DoNotOptimize(Base64::decode(text));
}
BENCHMARK(BM_Base64Decode);

void BM_XxteaDecrypt(benchmark::State& state) {
    const std::string cipher = *Base64::decode(fixture().fileText);
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    for (auto _ : state) benchmark::DoNotOptimize(Xxtea::decrypt(cipher, key));
}
BENCHMARK(BM_XxteaDecrypt);

void BM_JsonParse(benchmark::State& state) {
    const std::string plain =
        *Xxtea::decrypt(*Base64::decode(fixture().fileText), ExtensionUserDefault::cipherKey());
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(plain.data(), plain.size());
        benchmark::DoNotOptimize(document.MemberCount());
    }
}
BENCHMARK(BM_JsonParse);

}  // namespace
