// The link between a movie page (player, menu strip) and the program. The program sets the
// page's variables; the page sends commands with an argument. Both travel over the web channel
// that the program provides as "movie"; a page opened outside the program simply stays idle.
'use strict';

var Movie = (function () {
    var host = null;
    var waiting = [];
    var waitingState = null;

    function command(name, arg) {
        var text = arg === undefined ? '' : String(arg);
        if (host) {
            host.fsCommand(name, text);
        } else {
            waiting.push([name, text]);
        }
    }

    // The player's state for the program (the desktop's media controls show it); only the
    // latest one matters.
    function state(name) {
        if (host) {
            host.playState(String(name));
        } else {
            waitingState = String(name);
        }
    }

    function connect(onVariable) {
        if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            host = channel.objects.movie;
            host.variableChanged.connect(onVariable);
            waiting.forEach(function (item) { host.fsCommand(item[0], item[1]); });
            waiting = [];
            if (waitingState !== null) {
                host.playState(waitingState);
                waitingState = null;
            }
            // Variables set while the page was loading arrive now, in order.
            host.ready();
        });
    }

    // The movie's own context menu never opens.
    document.addEventListener('contextmenu', function (event) { event.preventDefault(); });

    return {command: command, state: state, connect: connect};
})();
