#pragma once

// The plug-in window. It owns every visible part of the user interface, keeps
// one fixed content shape (1142:372) at any window size and host scale, and
// draws two design spaces into that content rectangle: the panel space
// (2284 x 744: front panel, help strip, A/B buttons) and the overlay space
// (1142 x 372: menus and overlays). It also carries the host work-arounds
// (REAPER, Ardour and Mixbus, windows that are not viewable).

#include "browser/BrowserHost.h"
#include "browser/VLBankBar.h"
#include "browser/VLBankBrowser.h"
#include "core/PluginProcessor.h"
#include "editor/EditorGeometry.h"
#include "editor/MainMenu.h"
#include "editor/QuietTextBoxes.h"
#include "editor/TooltipStrip.h"
#include "editor/UserGuides.h"
#include "panel/DesktopFileChooser.h"
#include "panel/DesktopQuestion.h"
#include "editor/cards/AboutCard.h"
#include "editor/cards/MidiMappingPanel.h"
#include "editor/cards/ModifierKeysCard.h"
#include "panel/FontLook.h"
#include "panel/PanelHost.h"
#include "panel/CreatingThread.h"
#include "panel/Q57Panel.h"
#include "panel/looks/ButtonLAF.h"
#include "panel/menu/InlineMenu.h"
#include "panel/theme/CathodexLookAndFeel.h"
#include "platform/X11Viewability.h"
#include "panel/theme/CathodexTheme.h"
#include "platform/HostDetection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>

// The front panel the editor builds.
using FrontPanel = Q57Panel;

// Turns keyboard focus off on every button below a component, depth first.
void disableButtonKeyboardFocus (juce::Component&);

class PluginEditor : public juce::AudioProcessorEditor
    , public q57::TickerMultiTimer
    , public juce::ComponentListener
    , public juce::Button::Listener
    , public PanelHost
    , public BrowserHost
{
public:
    static constexpr int overlayWidth = q57::editorGeometry::overlayWidth;
    static constexpr int overlayHeight = q57::editorGeometry::overlayHeight;

    // Timer ids: housekeeping, display check, MIDI learn, host window tick.
    static constexpr int housekeepingTimer = 0;
    static constexpr int displayTimer = 6;
    static constexpr int learnTimer = 11;
    static constexpr int hostWindowTimer = 100;
    static constexpr int reaperReapplyTicks = 90;

    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void setScaleFactor (float newScale) override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;
    void componentVisibilityChanged (juce::Component&) override;

    //==========================================================================
    // Size and scale
    juce::Rectangle<int> getContentBounds() const;
    juce::AffineTransform getOverlayTransform() const;
    juce::AffineTransform getPanelTransform() const;
    float getOverlayScale() const noexcept { return overlayScale; }
    const juce::Displays::Display* getEditorDisplay() const;
    float getTransformScale() const;
    double getHostScale() const;
    int getMaxFittingWidth() const;
    void updateSizeLimits();
    void setWidthKeepingAspect (int w);
    juce::Rectangle<int> getMidiPanelBounds() const;
    int helpStripTopInOverlay() const;
    void layoutMenuBackdrop();
    bool isHostReaper() const noexcept { return hostKind == q57linux::HostKind::reaper; }
    bool isHostArdourOrMixbus() const noexcept { return hostKind == q57linux::HostKind::ardourOrMixbus; }
    bool x11IsViewable();
    void hostWindowTick();

    int getStoredWidth() const noexcept { return storedWidth; }
    int getReaperCountdown() const noexcept { return reaperCountdown; }
    int getReaperReapplyCount() const noexcept { return reaperReapplyCount; }
    bool isPanelPaused() const noexcept { return panelPaused; }
    int getViewabilityRoundTrips() const noexcept { return viewability.roundTrips(); }
    int getViewabilitySocketReads() const noexcept { return viewability.socketReadsOfAnswers(); }

    //==========================================================================
    // Help strip
    void showStatus (const juce::String& text, int holdMs);
    void showHelpLine (const juce::String& text);
    void showHoverHelp (const juce::String& text);
    bool helpStripFits (const juce::String& text) const;
    void addTooltipProvider (FrontPanel& panel, juce::Component* component, std::function<juce::String()> provider);
    bool isStatusHeld() const;
    // Whether a status held until `until` (0: none) still holds at `now`;
    // read as a wrapped difference, so the counter's wrap changes nothing.
    static bool isStatusHeldAt (juce::uint32 until, juce::uint32 now) noexcept;
    // The text the strip shows or is fading to.
    juce::String getHelpStripText() const { return helpStrip.getTargetText(); }
    TooltipStrip& getHelpStrip() noexcept { return helpStrip; }

    //==========================================================================
    // Menus and the queries the panel asks
    void openInlineMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                         std::function<void (int)> onResult);
    void openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point, InlineMenu::Page page,
                               std::function<void (int)> onResult);
    bool isModalOverlayOpen() const;
    bool isOverlayOpen() const override;
    juce::Rectangle<int> getHelpStripBounds() const override { return helpStrip.getBoundsInParent(); }
    bool canShowHoverHelp() const override;
    bool isInlineMenuVisible() const override { return inlineMenu.isVisible(); }
    const InlineMenu& getInlineMenu() const noexcept { return inlineMenu; }
    InlineMenu& getInlineMenu() noexcept { return inlineMenu; }

    //==========================================================================
    // The main menu (MainMenu.cpp)
    void showMainMenu();
    void handleMenuResult (int id);
    // What the menu shows, read now.
    q57::mainMenu::State mainMenuState();

    //===================================================================    // A/B compare, the modified marker and the timers' duties (AbCompare.cpp)
    void switchSlot (int target);
    void copyToOtherSlot();
    void captureBaseline();
    void updateModifiedMarker();
    // After the browser loaded or saved a preset.
    void adoptLoadedPreset (const juce::String& name);
    void housekeepingTick();
    void learnTick();
    const std::map<juce::String, float>& getBaseline() const noexcept { return baseline; }

    // The loaded preset as the editor shows it: its name and the modified
    // marker. The preset name bar shows these; until it is part of the
    // editor, the editor keeps them here, and this is where the bar plugs in
    // (its setPresetName, getPresetName and setModified).
    juce::String getShownPresetName() const { return shownPresetName; }
    void setShownPresetName (const juce::String& name);
    bool isPresetModified() const noexcept { return presetModified; }
    void setPresetModified (bool modified);

    //==========================================================================
    // Per-user settings and the user guides (UserGuides.cpp)
    bool labelsSetting();
    void applyLabelsMode();
    void toggleHelpLines();
    void locateUserGuides();
    void openUserGuideForItem (int itemId);
    void openUserGuide (const juce::File& file);
    void showUserGuideMissing();
    bool areLabelsShown() const noexcept { return labelsShown; }
    const std::array<juce::File, q57::userGuides::count>& getUserGuideFiles() const noexcept { return userGuideFiles; }

    //==========================================================================
    // MIDI map files (MidiMapDialogs.cpp)
    void loadMidiMappingsDialog();
    void saveMidiMappingsDialog();
    DesktopFileChooser* getMapFileChooser() const noexcept { return mapFileChooser.get(); }
    DesktopQuestion* getMapQuestion() const noexcept { return mapQuestion.get(); }

    //==========================================================================
    // The main menu's names for the cards.
    void showAbout() { openAboutCard(); }
    void showModKeys() { openModifierKeysCard(); }
    void showMidiManagePanel() { openMidiPanel(); }
    bool isAnyOverlayShowing() const { return isModalOverlayOpen(); }

    //==========================================================================
    // Overlays: the About card, the modifier-keys card and the MIDI mapping
    // panel, each shown over a blurred, veiled copy of the content.
    void openAboutCard();
    void openModifierKeysCard();
    void openMidiPanel();
    void hideOtherChildren();
    void restoreHiddenChildren();
    void takeBackdropSnapshot();
    // "Set Default Size": the content width into the host state and the
    // Default preset.
    void setDefaultSize (float contentWidth);
    // The help-strip click rules at a millisecond-counter time; mouseDown
    // passes the counter's reading.
    void handleHelpStripClick (const juce::MouseEvent&, juce::uint32 nowMs);

    VersionWindowGui& getAboutCard() noexcept { return aboutCard; }
    ModKeysCard& getModKeysCard() noexcept { return modKeysCard; }
    MidiMapManagePanel* getMidiPanel() noexcept { return midiPanel.get(); }
    const juce::Image& getBackdropImage() const noexcept { return backdropImage; }
    const juce::Array<juce::Component*>& getHiddenChildren() const noexcept { return hiddenChildren; }

    // Seams to parts built elsewhere, set by their owners. The help-line
    // switch defaults to flipping the process-wide flag; the MIDI map file
    // dialogs and the bank browser do nothing until set.
    std::function<void()> toggleHelpLinesAction;
    std::function<void()> loadMidiMappingsAction;
    std::function<void()> saveMidiMappingsAction;
    struct BrowserSeam
    {
        std::function<bool()> isVisible;
        std::function<bool()> isSubPanelOpen;
        std::function<void()> refresh;
    };
    BrowserSeam browser;

    void showSlotOnButtons (int slot);

    // What the browser and the name bar ask of the window.
    void browserPresetLoaded (const juce::String& name) override;
    void browserPresetRenamed (const juce::String& name) override;
    void browserNotice (const juce::String& text) override;
    bool fitsHelpStrip (const juce::String& text) const override { return helpStripFits (text); }
    bool areHelpLinesEnabled() const override;
    void openBrowserMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                          std::function<void (int)> onResult) override;
    VLBankBrowser* getBankBrowser() noexcept { return bankBrowser.get(); }
    VLBankBar* getBankBar() noexcept { return bankBar.get(); }
    FrontPanel& getPanel() noexcept { return panel; }
    juce::ToggleButton& getAbButton() noexcept { return abButton; }
    juce::ToggleButton& getAbCopyButton() noexcept { return abCopyButton; }

private:
    void placeAbButton (int x, int y, int w, int h, juce::Button& button, LAFs::ButtonLAF& look);
    void applyInitialSize();
    // Moving onto a display with another user area, and the display check.
    void updateLimitsWhenTheDisplayChanged();
    int currentSlot() const;
    // After a scale change: shrink to fit the display, else one pixel
    // narrower and back so the host redraws at the new scale.
    void scaleFollowUp();
    bool isBrowserVisible() const;
    // The common steps of showing a card around its own step.
    void showCard (const std::function<void()>& ownStep);

    juce::uint32 lastHelpToggleMs = 0;
    PluginProcessor& processor;
    CathodexTheme theme;
    CathodexLookAndFeel editorLookAndFeel { theme };
    std::shared_ptr<Q57FontLookAndFeel> fontLookAndFeel;
    TooltipStrip helpStrip { theme };
    FrontPanel panel;
    LAFs::ButtonLAF abButtonLook { LAFs::ButtonLAF::abSlot, false, false };
    juce::ToggleButton abButton { "tt_ab" };
    LAFs::ButtonLAF abCopyButtonLook { LAFs::ButtonLAF::abCopy, false, false };
    juce::ToggleButton abCopyButton { "tt_abcopy" };
    VersionWindowGui aboutCard { processor, theme };
    ModKeysCard modKeysCard;
    std::unique_ptr<VLBankBrowser> bankBrowser;
    std::unique_ptr<VLBankBar> bankBar;
    InlineMenu inlineMenu;
    std::unique_ptr<MidiMapManagePanel> midiPanel;
    juce::uint32 statusUntilMs = 0;
    std::map<juce::String, float> baseline;
    // The baseline the modified marker last compared with, and its values'
    // parameters (the snapshot's own, in the baseline's order).
    std::map<juce::String, float> comparedBaseline;
    std::vector<std::pair<std::atomic<float>*, float>> compared;
    int lastStateLoadCount = 0;
    juce::String shownPresetName { "INIT" };
    bool presetModified = false;
    bool labelsShown = true, labelsOnCached = true, labelsOnRead = false;
    std::array<juce::File, q57::userGuides::count> userGuideFiles;
    std::unique_ptr<DesktopFileChooser> mapFileChooser;
    std::unique_ptr<DesktopQuestion> mapQuestion;
    // Baseline helpers (AbCompare.cpp).
    void takeProcessorBaseline();
    void writeLiveBaselineIfUnchanged();
    float overlayScale = 1.0f;
    juce::Rectangle<int> lastUserArea;
    int storedWidth = 0;
    int reaperTargetWidth = 0, reaperCountdown = 0, reaperStableTicks = 0, reaperReapplyCount = 0;
    bool inShrinkResize = false, panelPaused = false;
    // The window's viewability, followed from its X events (no round trip per tick).
    q57linux::X11ViewabilityWatch viewability;
    // The text boxes of the browser and the cards cost nothing while nobody types.
    QuietTextBoxes quietTextBoxes { *this };
    const q57::CreatingThread uiThread;
    // A follow-up that arrived on another thread, run by the next host-window tick.
    std::atomic<bool> scaleFollowUpPending { false };
    juce::Array<juce::Component*> hiddenChildren;
    juce::Image backdropImage;
    const q57linux::HostKind hostKind { q57linux::currentHostKind() };
    // The window's refresh, which wakes the message thread at the display's
    // rate anyway, carries the beats of the panel's tick and the host-window
    // tick (30 a second, on the module ticker's grid); declared last, so
    // that it goes first.
    juce::VBlankAttachment refreshBeats;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
