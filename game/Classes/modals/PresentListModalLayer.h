// The list of presents waiting on the backend, opened from the map: one row per present with its
// message, its coins and a receive mark; a tap on a row picks it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/ui/ScrollView.h"
#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"
#include "online/ZenoRecords.h"

class PresentListModalLayer : public BaseModalLayer {
public:
    using SelectCallback =
        std::function<void(PresentListModalLayer*, const std::string& presentId)>;

    static PresentListModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    void hide();
    // Shows the presents, in list order, below the leading spacer.
    void reload(const std::vector<Zeno::ZenoPresent>& presents);
    void setOnSelect(SelectCallback callback) { onSelect_ = std::move(callback); }
    void setDidHide(std::function<void()> callback) { didHide_ = std::move(callback); }
    // A row selection has ended on the item at the index (0 is the spacer). One present is picked
    // per filling of the list: the next pick waits for reload().
    void selectedItem(long index);

    engine::ListView* listView() const { return listView_; }
    engine::Node* contents() const { return box_.contents; }

private:
    // The engine's nodes cannot be copied, so every row is a fresh load of the row template from
    // the layout file.
    engine::Node* copyOf(const std::string& name) const;

    modal::Box box_;
    engine::ListView* listView_ = nullptr;
    engine::RefPtr<engine::Node> cell_;
    engine::RefPtr<engine::Node> spacer_;
    std::vector<Zeno::ZenoPresent> presents_;
    bool awaitingReload_ = false;
    SelectCallback onSelect_;
    std::function<void()> didHide_;
};
