/*
 * Runs the screen that picks a track's playback level with two round knobs: one mirrors and sets
 * the system output volume, the other sets the level handed to the delegate on Done. initialize
 * builds the controller from the storyboard along with a preview player for the file at path.
 * loadView builds the widgets, viewDidLoad wires the knobs and bar buttons, and viewWillAppear and
 * viewWillDisappear start and stop following system volume changes. A level edit only counts while
 * the system volume is at its maximum; otherwise the knob is put back and a warning is shown when
 * editing ends. Previewing pauses the app's shared player first.
 */
#include "Tools/VolumeEditorViewController.h"

#include "App/Globals.h"
#include "Controls/CircularSlider/CircularSlider.h"
#include "Controls/CircularSlider/Renderer.h"
#include "Entries/EntryImages.h"
#include "Platform/Audio/SystemVolume.h"
#include "Platform/Playback/AudioPlayer.h"
#include "Platform/Playback/AudioSession.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/View.h"
#include "Player/MiniPlayerHost.h"
#include "Player/Player.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cmath>

namespace tarnik {

namespace {

// Level edits are only taken while the system volume is at or above this, the top of the 0 to 1
// range the knobs use.
constexpr double kMaximumSystemVolume = 1.0;

QIcon smallIcon(const QString &name)
{
    // Icons are drawn from the named entry image at 64 pixels; the preview button shows them at 20
    // by 20.
    return QIcon(QPixmap::fromImage(EntryImages::named(name, 64)));
}

// Shows the preview button's action; focused, the button says its new name (Space on Preview is
// heard as "Pause").
void showPreviewAction(QPushButton *button, const QString &text, const QString &image)
{
    // Returning when the text is already shown keeps a repeated play or pause from being announced
    // again.
    if (button->text() == text)
        return;
    button->setText(text);
    button->setIcon(smallIcon(image));
    View::sayNewName(button);
}

} // namespace

VolumeEditorViewController::VolumeEditorViewController(QObject *parent)
    : ViewController(parent)
{
}

VolumeEditorViewController::~VolumeEditorViewController() = default;

// Returns the controller even when the player cannot be made: m_player stays null, viewDidLoad
// then disables Preview, and every playback method returns early.
VolumeEditorViewController *VolumeEditorViewController::initialize(
    const QString &path, float volumeLevel, VolumeEditorViewControllerDelegate *delegate)
{
    auto *controller = Storyboard(MainStoryboard::kName)
                           .instantiate<VolumeEditorViewController>(QStringLiteral("VolumeEditorViewController"));
    controller->m_volumeLevel = volumeLevel;
    controller->m_delegate = delegate;
    QString error;
    controller->m_player = AudioPlayer::make(path, &error);
    if (controller->m_player) {
        // The player starts at the saved level, so the first preview sounds as the knob shows it.
        controller->m_player->setVolume(volumeLevel);
        controller->m_player->setNumberOfLoops(-1);
    } else {
        _print(QStringLiteral("Failed to create an audio player.\nError: ") + error);
    }
    return controller;
}

// Looked up on first use and cached; the pointer is only ever set to Player::shared().
Player &VolumeEditorViewController::sharedPlayer()
{
    if (!m_sharedPlayer)
        m_sharedPlayer = &Player::shared();
    return *m_sharedPlayer;
}

// Caches like sharedPlayer, so m_systemVolume is assigned from a const method.
SystemVolume &VolumeEditorViewController::systemVolume() const
{
    if (!m_systemVolume)
        m_systemVolume = &SystemVolume::shared();
    return *m_systemVolume;
}

double VolumeEditorViewController::currentSystemVolume() const
{
    return systemVolume().volume();
}

void VolumeEditorViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("VolumeEditorView"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2f, 0x36));
    palette.setColor(QPalette::WindowText, QColor(0xcc, 0xcc, 0xcc));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    root->setPalette(palette);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(20, 64, 20, 24);
    column->setSpacing(16);
    m_topStackView = new QBoxLayout(QBoxLayout::TopToBottom);
    m_topStackView->setSpacing(12);
    // Each call adds one knob with its caption below it to the shared stack and returns the knob;
    // the first one added, the system knob, sits on top or on the left.
    const auto addKnob = [&](const QString &title) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *knob = new CircularSlider;
        knob->setAccessibleName(_localizedString(title));
        // Read as the level it sets, in percent; the field in its middle is named by it too.
        knob->setValueFormatter([knob](double) -> QString {
            return QString::number(std::lround(double(knob->normalizedValue()) * 100)) + QStringLiteral(" %");
        });
        knob->renderer()->textField()->setAccessibleName(
            _localizedString(QStringLiteral("%1 Value")).arg(_localizedString(title)));
        knob->setMinimumSize(120, 120);
        knob->setKeepsRingsInside(true);
        auto *label = new QLabel(_localizedString(title));
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        box->addWidget(knob, 1, Qt::AlignHCenter);
        box->addWidget(label);
        m_topStackView->addLayout(box, 1);
        return knob;
    };
    m_systemVolumeKnob = addKnob(QStringLiteral("System Volume"));
    m_volumeLevelKnob = addKnob(QStringLiteral("Volume Level"));
    column->addLayout(m_topStackView, 1);

    m_previewButton = new QPushButton(smallIcon(QStringLiteral("playSmall")), _localizedString(QStringLiteral("Preview")));
    m_previewButton->setFlat(true);
    m_previewButton->setIconSize(QSize(20, 20));
    m_previewButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: #eeeeee; background: #3b414b; border-radius: 18px; padding: 8px 22px; font-size: 16px; }"
        "QPushButton:disabled { color: #777777; background: #33373e; }"));
    column->addWidget(m_previewButton, 0, Qt::AlignHCenter);
    // The system-volume knob's value goes to the system volume as it turns.
    connect(
        m_systemVolumeKnob, &CircularSlider::valueChanged, this, [this] { setSystemVolumeFrom(m_systemVolumeKnob); });
    connect(m_previewButton, &QPushButton::clicked, this, &VolumeEditorViewController::didTapPreviewButton);
    setView(root);
}

void VolumeEditorViewController::viewDidLoad()
{
    // Set before the knobs get their starting values; setVolumeLevel clears it and ignores that
    // call, so the first valueChanged from the level knob, such as one caused by positioning it
    // below, is not taken as an edit.
    m_isViewFirstAppearance = true;
    // The system volume is always there to mirror, unlike a volume view's slider.
    connect(
        m_systemVolumeKnob, &CircularSlider::editingDidBegin, this, [this] { didBeginEditing(m_systemVolumeKnob); });
    connect(m_systemVolumeKnob, &CircularSlider::editingDidEnd, this, [this] { didEndEditing(m_systemVolumeKnob); });
    // Only the level knob's valueChanged runs the edit rules and the preview; editingDidBegin is
    // wired for the system knob alone, to activate the audio session.
    connect(m_volumeLevelKnob, &CircularSlider::valueChanged, this, [this] { setVolumeLevel(m_volumeLevelKnob); });
    connect(m_volumeLevelKnob, &CircularSlider::editingDidEnd, this, [this] { didEndEditing(m_volumeLevelKnob); });

    // The system knob starts at the live system volume, and the level knob at the value passed to
    // initialize.
    m_systemVolumeKnob->setNormalizedValue(float(currentSystemVolume()));
    m_volumeLevelKnob->setNormalizedValue(m_volumeLevel);

    if (m_player)
        m_player->prepareToPlay();
    else
        m_previewButton->setEnabled(false);

    m_cancelButton = new BarButtonItem(
        _localizedString(QStringLiteral("Cancel")), BarButtonItem::Style::plain, [this](BarButtonItem *) { cancel(); });
    m_doneButton = new BarButtonItem(
        _localizedString(QStringLiteral("Done")), BarButtonItem::Style::done, [this](BarButtonItem *) { done(); });
    navigationItem()->setLeftBarButtonItem(m_cancelButton);
    navigationItem()->setRightBarButtonItem(m_doneButton);
    // Done stays off until setVolumeLevel accepts an edit, so finishing without a change cannot
    // report a level.
    m_doneButton->setEnabled(false);
}

void VolumeEditorViewController::viewWillAppear(bool)
{
    // Dropping any earlier connection first keeps a second appearance from connecting
    // outputVolumeChanged twice.
    disconnect(m_outputVolumeObservation);
    m_outputVolumeObservation = connect(
        &systemVolume(), &SystemVolume::volumeChanged, this, &VolumeEditorViewController::outputVolumeChanged);
}

void VolumeEditorViewController::viewWillDisappear(bool)
{
    disconnect(m_outputVolumeObservation);
}

void VolumeEditorViewController::outputVolumeChanged(double volume)
{
    // Moving the knob here emits valueChanged, but setSystemVolumeFrom then finds the same value
    // as the system volume and writes nothing back.
    if (m_systemVolumeKnob)
        m_systemVolumeKnob->setNormalizedValue(float(volume));
}

void VolumeEditorViewController::viewDidLayoutSubviews()
{
    updateKnobLayout();
}

// Sizes both knobs as equal squares from the view's current size; on a pad it also turns the stack
// side by side in landscape and top to bottom in portrait.
void VolumeEditorViewController::updateKnobLayout()
{
    if (!isViewLoaded())
        return;
    const bool pad = DeviceProfile::isPad();
    const bool portrait = DeviceProfile::isPortrait();
    if (pad) {
        m_topStackView->setDirection(portrait ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        if (portrait) {
            // In portrait the height constraint drives the knob size, and in landscape the width
            // constraint; the other one is switched off first.
            m_knobWidthConstraint.isActive = false;
            m_knobHeightConstraint.isActive = true;
        } else {
            m_knobHeightConstraint.isActive = false;
            m_knobWidthConstraint.isActive = true;
        }
    }
    // Knobs stay round: the side is the smaller of the room each one gets.
    const QSize size = view()->size();
    const bool vertical = m_topStackView->direction() == QBoxLayout::TopToBottom;
    // The height keeps the bars and the mini player's room clear.
    const int height = size.height() - 64 - 24 - int(miniPlayerHeight);
    // Stacked, the two knobs share the height and each gets the full width less the 40 of side
    // margins; side by side, they share the width less the 12 of spacing. Example, a 400 by 800
    // view with a 60 mini player: height = 800 - 88 - 60 = 652, and room = min(360, 326 - 30) =
    // 296.
    const int room
        = vertical ? std::min(size.width() - 40, height / 2 - 30) : std::min((size.width() - 40) / 2 - 12, height - 30);
    // Clamped between 120, the minimum size set in loadView, and 420. A 1024 by 768 landscape pad
    // with the same mini player gives height 620 and room min(480, 590) = 480, which is cut to
    // 420.
    const int side = std::clamp(room, 120, 420);
    m_knobHeightConstraint.constant = side;
    m_knobWidthConstraint.constant = side;
    for (CircularSlider *knob : { m_systemVolumeKnob.data(), m_volumeLevelKnob.data() })
        if (knob && knob->size() != QSize(side, side))
            knob->setFixedSize(side, side);
    // Only the pad path changes the stack direction, so only it makes the layout apply at once.
    if (pad && view()->layout())
        view()->layout()->activate();
}

void VolumeEditorViewController::didBeginEditing(CircularSlider *sender)
{
    // Only the system knob needs an active audio session while it turns; the level knob's
    // editingDidBegin is not connected.
    if (sender == m_systemVolumeKnob)
        activateAudioSession(true);
}

void VolumeEditorViewController::activateAudioSession(bool status)
{
    // Once marked active, later calls do nothing, whatever status is asked for.
    if (m_audioSessionIsActive)
        return;
    // If the shared player already holds an active session, that is recorded and no activation is
    // made.
    if (sharedPlayer().audioSessionIsActive()) {
        m_audioSessionIsActive = true;
        return;
    }
    QString error;
    // A successful setActive returns without setting m_audioSessionIsActive, so a later edit asks
    // again; a failure is only logged.
    if (AudioSession::shared().setActive(status, &error))
        return; // the system volume follows the server by itself
    _print(QStringLiteral("Failed to ") + (status ? QStringLiteral("activate") : QStringLiteral("deactivate"))
        + QStringLiteral(" audio session.\nError: ") + error);
}

void VolumeEditorViewController::setSystemVolumeFrom(CircularSlider *sender)
{
    if (!sender)
        return;
    const double wanted = double(sender->normalizedValue());
    // The knob also moves when the system volume moved it: no need to write that back.
    if (std::abs(wanted - currentSystemVolume()) > 1e-6)
        systemVolume().setVolume(wanted);
}

void VolumeEditorViewController::setVolumeLevel(CircularSlider *sender)
{
    if (m_isViewFirstAppearance) {
        m_isViewFirstAppearance = false;
        return;
    }
    // No edit is taken while another screen is presented over this one.
    if (presentedViewController())
        return;
    // Below full system volume the edit is refused: the system knob is refreshed, while
    // m_volumeLevel, the player and Done are left as they were; didEndEditing then puts the level
    // knob back.
    if (currentSystemVolume() < kMaximumSystemVolume) {
        m_systemVolumeKnob->setNormalizedValue(float(currentSystemVolume()));
        return;
    }
    // From here the edit is accepted: Done is enabled, the level is stored and applied to the
    // preview player, and the preview starts so the new level is heard.
    m_doneButton->setEnabled(true);
    m_volumeLevel = sender->normalizedValue();
    if (m_player)
        m_player->setVolume(m_volumeLevel);
    playPreview();
}

void VolumeEditorViewController::didEndEditing(CircularSlider *sender)
{
    if (sender == m_systemVolumeKnob) {
        // Writes the final value once more; setSystemVolumeFrom skips it if the system volume
        // already matches.
        setSystemVolumeFrom(sender);
        return;
    }
    // With the system volume short of the maximum, the level knob goes back to the last accepted
    // level and the user is told to raise the system volume first.
    if (sender == m_volumeLevelKnob && currentSystemVolume() < kMaximumSystemVolume) {
        m_volumeLevelKnob->setNormalizedValue(m_volumeLevel);
        _showTarnikDefaultAlert(_localizedString(QStringLiteral("Warning!")),
            _localizedString(QStringLiteral("For best results, first set `System Volume` to MAX, then adjust this "
                                            "control to your desired level.")),
            {}, this);
    }
}

void VolumeEditorViewController::playPreview()
{
    if (!m_player)
        return;
    // The app's shared player is paused so the preview is not heard over it.
    Player &shared = sharedPlayer();
    if (shared.isPlaying())
        shared.pause();
    // Playing and relabelling happen only when the preview is not already playing, so a run of
    // level edits keeps one playback going.
    if (!m_player->isPlaying()) {
        m_player->play();
        showPreviewAction(m_previewButton, _localizedString(QStringLiteral("Pause")), QStringLiteral("pauseSmall"));
    }
}

void VolumeEditorViewController::pausePreview()
{
    if (!m_player)
        return;
    m_player->pause();
    showPreviewAction(m_previewButton, _localizedString(QStringLiteral("Preview")), QStringLiteral("playSmall"));
}

void VolumeEditorViewController::didTapPreviewButton()
{
    // Toggles on the preview player's state; with no player it calls playPreview, which returns at
    // once.
    if (m_player && m_player->isPlaying())
        pausePreview();
    else
        playPreview();
}

void VolumeEditorViewController::cancel()
{
    // Stopping, rather than pausing, ends the preview before dismissing; done also ends up here.
    if (m_player)
        m_player->stop();
    dismiss(true);
}

void VolumeEditorViewController::done()
{
    // The delegate receives the last accepted level; since Done is disabled until an edit is
    // accepted, that is never just the starting value unchanged by an edit.
    if (m_delegate)
        m_delegate->volumeEditorViewControllerDidFinish(m_volumeLevel);
    cancel();
}

} // namespace tarnik
