// The link between a movie page (player, menu strip) and the program. The program sets the
// page's variables; the page sends commands with an argument. Both travel over the web channel
// that the program provides as "movie"; a page opened outside the program simply stays idle.
'use strict';

var Movie = (function () {
    var host = null;
    var waiting = [];
    // Reports kept until the program listens, the latest of each kind.
    var latest = {};

    function command(name, arg) {
        var text = arg === undefined ? '' : String(arg);
        if (host) {
            host.fsCommand(name, text);
        } else {
            waiting.push([name, text]);
        }
    }

    function report(method, args) {
        if (host) {
            host[method].apply(host, args);
        } else {
            latest[method] = args;
        }
    }

    // A number the channel carries as one: it has no infinity and no NaN.
    function finite(value) {
        var number = Number(value);
        return isFinite(number) ? number : 0;
    }

    // What the player does, for the program (the desktop's media controls show it): its state,
    // its position and the song's length in seconds (jumped after a seek), its volume.
    function state(name) {
        report('playState', [String(name)]);
    }

    function position(seconds, length, jumped) {
        report('playPosition', [finite(seconds), finite(length), Boolean(jumped)]);
    }

    function volume(level) {
        report('playVolume', [finite(level)]);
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
            Object.keys(latest).forEach(function (method) {
                host[method].apply(host, latest[method]);
            });
            latest = {};
            // Variables set while the page was loading arrive now, in order.
            host.ready();
        });
    }

    // The movie's own context menu never opens.
    document.addEventListener('contextmenu', function (event) { event.preventDefault(); });

    return {command: command, state: state, position: position, volume: volume, connect: connect};
})();
